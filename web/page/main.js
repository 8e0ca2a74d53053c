// The page around the game, started here: it takes the game's lock, brings the saved files out of
// IndexedDB, makes the module and hands it the page (globalThis.volkarinPage, what web/*.cpp call).
// Every rule of the game is in the module; nothing in the page decides anything about play.
import {classFile, classLevel, contestServer, postEntry} from './contest.js';
import {today, seconds} from './clock.js';
import {closeDialog, closeMessage, openAbout, openAnswer, openMessage, openName, openSettings} from './dialogs.js';
import {files} from './files.js';
import './input.js';
import {releaseLock, takeLock} from './lock.js';
import {showNotice} from './notice.js';
import {ready, setStarted, takeEvent, timer, waitEvent} from './queue.js';
import {setRuntime} from './runtime.js';
import {layout, overlay, paint, stage} from './screen.js';
import {fetchCues, playSound} from './sound.js';
import {openStorage, storageUsable, storeFile} from './storage.js';
import {expose} from './probe.js';
import {openPage, openSiteFile} from './tabs.js';
import {registerWorker} from './worker.js';

const page = {
  takeEvent,
  waitEvent,
  paint,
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
  storageUsable,
  contestServer,
  postEntry,
  openAnswer,
  classFile,
  // The class's level for a device with no records yet ('' for none): read by the game once,
  // before its first start writes them.
  firstLevel: () => firstLevel,
  ended() {
    timer(-1);
    setStarted(false);
    releaseLock();
    stage.hidden = true;
    showNotice('VOLKARIN を終了しました。', true);
  },
  error(what) { showNotice(`VOLKARIN: ${what}`, true); },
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

// The module's code and file system are fetched from the first moment, beside the lock and the
// saved files: the code compiles while it streams in (the server sends application/wasm), and
// nothing waits for another download.
const compiling = (() => {
  const url = files['game.wasm'];
  const whole = () => fetch(url).then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
  if (!WebAssembly.compileStreaming) return whole();
  // A server that sends the module under another type: compiled from its bytes instead.
  return WebAssembly.compileStreaming(fetch(url)).catch(whole);
})();
compiling.catch(() => {});
const gameData = fetch(files['game.data']).then((r) => {
  if (!r.ok) throw new Error(`game.data: ${r.status}`);
  return r.arrayBuffer();
});
gameData.catch(() => {});
const gameScript = loadScript(files['game.js']);
gameScript.catch(() => {});
gameData.then(fetchCues, fetchCues);

async function start() {
  layout();
  stage.focus({preventScroll: true});
  if (!await takeLock()) {
    stage.hidden = true;
    showNotice('VOLKARIN はほかのタブで開いています。', false);
    return;
  }
  const saved = await openStorage();
  // Asked only while the device has no records: a level chosen in 設定 is never overridden.
  if (!('volkarin.dat' in saved)) firstLevel = await classLevel();
  await gameScript;
  const data = await gameData;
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
  ready.then(registerWorker);
}
start();
