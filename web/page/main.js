// The page around the game, started here: it makes the module while it takes the game's lock and
// brings the saved files out of IndexedDB (the module's main() waits for them), and hands it the
// page (globalThis.volkarinPage, what web/*.cpp call).
// Every rule of the game is in the module; nothing in the page decides anything about play.
import {askContestServer, classFile, classLevel, postEntry} from './contest.js';
import {today, seconds} from './clock.js';
import {closeAll, closeDialog, closeMessage, openAbout, openAnswer, openMessage, openName, openSettings} from './dialogs.js';
import {download, downloadBytes, loadScript} from './download.js';
import {files} from './files.js';
import './input.js';
import {hideLoading, showProgress} from './loading.js';
import {releaseLock, takeLock} from './lock.js';
import {showNotice} from './notice.js';
import {expose} from './probe.js';
import {holdInput, ready, setStarted, takeEvent, timer, waitEvent} from './queue.js';
import {runtime, setRuntime} from './runtime.js';
import {layout, overlay, paint, stage} from './screen.js';
import {fetchCues, playSound} from './sound.js';
import {beginStore, checkFresh, finishStores, onStale, openStorage, storageUsable, storeFile} from './storage.js';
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
  savedFiles,
  askContestServer,
  postEntry,
  openAnswer,
  classFile,
  // The class's level for a device with no records yet ('' for none): read by the game once,
  // before its first start writes them.
  firstLevel: () => firstLevel,
  ended() {
    stop();
    showNotice('VOLKARIN を終了しました。', true);
  },
  error(what) {
    hideLoading();
    showNotice(`VOLKARIN: ${what}`, true);
  },
};
// null: the page's own guard gave up waiting for this module, and said so (nostart.js).
const givenUp = globalThis.volkarinPage === null;
globalThis.volkarinPage = page;
let firstLevel = '';

let running = false;
function stop() {
  stopped = true;
  hideLoading();  // a start that failed before its first picture
  running = false;
  timer(-1);
  setStarted(false);
  releaseLock();
  closeAll();
  stage.hidden = true;
}

// Another tab took the game and saved while this one was stopped in the background: this one
// plays no more, and says where the game is; its button loads the page again.
onStale(() => {
  if (!running) return;
  stop();
  showNotice('VOLKARIN はほかのタブで開いています。', true);
});
// A tab back in front, back from the browser's page cache or woken from a freeze checks that no
// other tab has taken the game before it takes any input.
const recheck = () => { if (running) holdInput(checkFresh()); };
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'visible') recheck(); });
window.addEventListener('pageshow', recheck);
document.addEventListener('resume', recheck);

// Bytes received of bytes expected (the module, its file system and its script, as they are
// before the wire's compression), for the bar shown until the first picture: counted as the
// downloads bring them.
const sizes = JSON.parse(document.getElementById('volkarin-sizes').textContent);
const expected = sizes['game.wasm'] + sizes['game.data'] + sizes['game.js'];
let received = 0;
function arrived(bytes) {
  received += bytes;
  showProgress(received, expected);
}

// The module's code and file system are fetched from the first moment (the page's head asked for
// them already), beside the lock and the saved files: the code compiles while it streams in (the
// server sends application/wasm), and nothing waits for another download.
const compiling = (() => {
  const url = files['game.wasm'];
  const whole = () => downloadBytes(url, arrived).then((bytes) => WebAssembly.compile(bytes));
  if (!WebAssembly.compileStreaming) return whole();
  // A server that sends the module under another type: compiled from its bytes instead (bytes
  // that do not compile are not asked for again).
  return WebAssembly.compileStreaming(download(url, arrived))
    .catch((e) => (e instanceof WebAssembly.CompileError ? Promise.reject(e) : whole()));
})();
compiling.catch(() => {});
const gameData = downloadBytes(files['game.data'], arrived);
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
  late = downloadBytes(files['late.bin'])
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
    }).catch((e) => {
      // Play cannot go on without them: the page says the game could not be loaded, and the
      // game's wait for them never ends (nothing it would do next has its files).
      failed(e);
      return new Promise(() => {});
    });
  late.then(fetchCues).then(registerWorker);
  return late;
}

// The saved files, once this tab holds the game's lock and has claimed them: what the module's
// main() awaits before it reads anything of /save/ (savedFiles). Never, for a tab refused the lock.
let giveSaved = null;
const savedWhenHeld = new Promise((resolve) => { giveSaved = resolve; });
let stopped = false;

async function takeGame() {
  // The class's level, asked from the first moment beside the lock and the downloads, and taken
  // only where the device has no records (a level chosen in 設定 is never overridden).
  const levelAsked = classLevel();
  if (!await takeLock()) {
    stop();
    showNotice('VOLKARIN はほかのタブで開いています。', false);
    return;
  }
  if (stopped) { releaseLock(); return; }  // the start failed meanwhile: another tab may play
  // A tab refused the lock must not claim the files: the running tab would find itself stale.
  const records = await openStorage();
  if (stopped) return;
  firstLevel = 'volkarin.dat' in records ? '' : await levelAsked;
  if (stopped) return;
  setStarted(true);
  running = true;
  giveSaved(records);
}

// Copies the saved files into the module's /save/ once this tab holds the game (the module's
// main() waits here before it reads any of them).
async function savedFiles() {
  const records = await savedWhenHeld;
  for (const [name, bytes] of Object.entries(records)) runtime.FS.writeFile(`/save/${name}`, bytes);
}

async function start() {
  layout();
  stage.focus({preventScroll: true});
  // The module is made while the lock and the saved files are asked for: its main() waits for
  // them (savedFiles) before it reads any, so neither holds up the other.
  takeGame().catch(failed);
  const [data] = await Promise.all([gameData, gameScript]);
  const compiled = await compiling;
  if (stopped) return;
  const module = await window.VolkarinModule({
    locateFile: (name) => files[name] || name,
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance)).catch(failed);
      return {};
    },
    // The file system's bytes, already here.
    getPreloadedPackage: () => data,
    preRun: [(m) => {
      setRuntime(m);
      m.FS.mkdir('/save');
      layout();  // before the first frame is drawn
    }],
  });
  setRuntime(module);
  // What the game reads from its data folder, for the tests: the class's words in their place.
  expose('dataFile', (name) => new TextDecoder().decode(module.FS.readFile(`/data/${name}`)));
  layout();
}

// A file the start needs that did not arrive whole, or a module that does not compile: the page
// says so instead of a black screen, and lets the game go, so a new tab can play.
function failed(e) {
  if (globalThis.console) console.error(e);
  if (stopped) return;  // the page already says why it stopped (another tab has the game)
  stop();
  showNotice('VOLKARIN をよみこめませんでした。ネットワークをたしかめて、もう一度ためしてください。', true, 'もう一度');
}
ready.then(() => expose('readyAt', performance.now()));
if (!givenUp) start().catch(failed);
