// The page around the game, started here: it takes the game's lock, brings the saved files out of
// IndexedDB, makes the module and hands it the page (globalThis.volkarinPage, what web/*.cpp call).
// Every rule of the game is in the module; nothing in the page decides anything about play.
import {classFile, classLevel, contestServer, postEntry} from './contest.js';
import {today, seconds} from './clock.js';
import {closeDialog, closeMessage, openAbout, openAnswer, openMessage, openName, openSettings} from './dialogs.js';
import {files} from './files.js';
import './input.js';
import {hideLoading, showProgress} from './loading.js';
import {releaseLock, takeLock} from './lock.js';
import {showNotice} from './notice.js';
import {expose} from './probe.js';
import {ready, setStarted, takeEvent, timer, waitEvent} from './queue.js';
import {runtime, setRuntime} from './runtime.js';
import {layout, overlay, paint, stage} from './screen.js';
import {fetchCues, playSound} from './sound.js';
import {beginStore, finishStores, openStorage, storageUsable, storeFile} from './storage.js';
import {openPage, openSiteFile} from './tabs.js';
import {registerWorker} from './worker.js';

const page = {
  takeEvent,
  waitEvent,
  paint(image, x, y) {
    paint(image, x, y);
    hideLoading();  // the title screen stands
  },
  openBox: openMessage,
  closeBox: closeMessage,
  openSettings,
  openAbout,
  openName,
  closeDialog,
  playSound,
  openPage,
  openSiteFile,
  today,
  seconds,
  timer,
  overlay,
  storeFile,
  beginStore,
  finishStores,
  storageUsable,
  lateFiles,
  contestServer,
  postEntry,
  openAnswer,
  classFile,
  // The class's level for a device with no records yet ('' for none): read by the game once,
  // before its first start writes them.
  firstLevel: () => firstLevel,
  ended() {
    hideLoading();  // a start that failed before its first picture
    timer(-1);
    setStarted(false);
    releaseLock();
    stage.hidden = true;
    showNotice('VOLKARIN を終了しました。', true);
  },
  error(what) {
    hideLoading();
    showNotice(`VOLKARIN: ${what}`, true);
  },
};
globalThis.volkarinPage = page;
let firstLevel = '';

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = resolve;
    s.onerror = reject;
    document.head.appendChild(s);
  });
}

// Bytes received of bytes expected (the module, its file system and its script, as they are
// before the wire's compression), for the bar shown until the first picture.
const sizes = JSON.parse(document.getElementById('volkarin-sizes').textContent);
const expected = sizes['game.wasm'] + sizes['game.data'] + sizes['game.js'];
let received = 0;
function arrived(bytes) {
  received += bytes;
  showProgress(received, expected);
}
function counted(response) {
  if (!response.ok || !response.body || typeof ReadableStream !== 'function') return response;
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(controller) {
      const {done, value} = await reader.read();
      if (done) {
        controller.close();
        return;
      }
      arrived(value.byteLength);
      controller.enqueue(value);
    },
    cancel: (reason) => reader.cancel(reason),
  });
  return new Response(body, {status: response.status, statusText: response.statusText, headers: response.headers});
}

// The module's code and file system are fetched from the first moment (the page's head asked for
// them already), beside the lock and the saved files: the code compiles while it streams in (the
// server sends application/wasm), and nothing waits for another download.
const compiling = (() => {
  const url = files['game.wasm'];
  const whole = () => fetch(url).then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
  if (!WebAssembly.compileStreaming) return whole();
  // A server that sends the module under another type: compiled from its bytes instead.
  return WebAssembly.compileStreaming(fetch(url).then(counted)).catch(whole);
})();
compiling.catch(() => {});
const gameData = fetch(files['game.data']).then((r) => {
  if (!r.ok) throw new Error(`game.data: ${r.status}`);
  return counted(r).arrayBuffer();
});
gameData.catch(() => {});
const gameScript = loadScript(files['game.js']);
gameScript.then(() => arrived(sizes['game.js']), () => {});

// What play needs and the title screen does not (the card sheet, the words' writings): asked for
// by the game once its first picture is up (or at once, for a kept game that deals its cards),
// put into its /data/ before it takes any input. The cues come after it, the service worker's
// copy of the build last: neither competes with what the game is waiting for.
let late = null;
function lateFiles() {
  if (late) return late;
  late = fetch(files['late.bin']).then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
    .then((buffer) => {
      const bytes = new Uint8Array(buffer);
      const view = new DataView(buffer);
      const text = new TextDecoder();
      for (let at = 0; at < bytes.length;) {
        const name = text.decode(bytes.subarray(at + 1, at + 1 + bytes[at]));
        at += 1 + bytes[at];
        const size = view.getUint32(at, true);
        const path = `/data/${name}`;
        runtime.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        runtime.FS.writeFile(path, bytes.subarray(at + 4, at + 4 + size));
        at += 4 + size;
      }
      return true;
    }).catch(() => false);
  late.then(fetchCues).then(registerWorker);
  return late;
}

async function start() {
  layout();
  stage.focus({preventScroll: true});
  // Read while the lock is asked for: reading changes nothing another tab keeps.
  const storage = openStorage();
  // The class's level, asked only while the device has no records (a level chosen in 設定 is
  // never overridden), beside the downloads rather than after them.
  const levelAsked = storage.then((saved) => ('volkarin.dat' in saved ? '' : classLevel()));
  if (!await takeLock()) {
    hideLoading();
    stage.hidden = true;
    showNotice('VOLKARIN はほかのタブで開いています。', false);
    return;
  }
  const [saved, level, data] = await Promise.all([storage, levelAsked, gameData, gameScript]);
  firstLevel = level;
  setStarted(true);
  const module = await window.VolkarinModule({
    locateFile: (name) => files[name] || name,
    instantiateWasm(imports, receive) {
      compiling.then((compiled) => WebAssembly.instantiate(compiled, imports))
        .then((instance) => receive(instance))
        .catch((e) => page.error(String(e)));
      return {};
    },
    // The file system's bytes, already here.
    getPreloadedPackage: () => data,
    preRun: [(m) => {
      setRuntime(m);
      m.FS.mkdir('/save');
      for (const [name, bytes] of Object.entries(saved)) m.FS.writeFile(`/save/${name}`, bytes);
      layout();  // before the first frame is drawn
    }],
  });
  setRuntime(module);
  // What the game reads from its data folder, for the tests: the class's words in their place.
  expose('dataFile', (name) => new TextDecoder().decode(module.FS.readFile(`/data/${name}`)));
  layout();
}
ready.then(() => expose('readyAt', performance.now()));
start();
