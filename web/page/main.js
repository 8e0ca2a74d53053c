// The page around the game, started here: it takes the game's lock, brings the saved files out of
// IndexedDB, makes the module and hands it the page (globalThis.volkarinPage, what web/*.cpp call).
// Every rule of the game is in the module; nothing in the page decides anything about play.
import {askContestServer, classLevel} from './contest.js';
import {today, seconds} from './clock.js';
import {closeAll, closeDialog, closeMessage, openAbout, openMessage, openName, openSettings} from './dialogs.js';
import {download, loadScript} from './download.js';
import {files} from './files.js';
import './input.js';
import {releaseLock, takeLock} from './lock.js';
import {showNotice} from './notice.js';
import {holdInput, ready, setStarted, takeEvent, timer, waitEvent} from './queue.js';
import {setRuntime} from './runtime.js';
import {layout, overlay, paint, stage} from './screen.js';
import {fetchCues, playSound} from './sound.js';
import {checkFresh, onStale, openStorage, storageUsable, storeFile} from './storage.js';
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
  askContestServer,
  // The class's level for a device with no records yet ('' for none): read by the game once,
  // before its first start writes them.
  firstLevel: () => firstLevel,
  ended() {
    stop();
    showNotice('VOLKARIN を終了しました。', true);
  },
  error(what) { showNotice(`VOLKARIN: ${what}`, true); },
};
// null: the page's own guard gave up waiting for this module, and said so (nostart.js).
const givenUp = globalThis.volkarinPage === null;
globalThis.volkarinPage = page;
let firstLevel = '';

let running = false;
function stop() {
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

// The module's code and file system are fetched from the first moment, beside the lock and the
// saved files: the code compiles while it streams in (the server sends application/wasm), and
// nothing waits for another download.
const compiling = (() => {
  const url = files['game.wasm'];
  const whole = () => download(url).then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
  if (!WebAssembly.compileStreaming) return whole();
  // A server that sends the module under another type: compiled from its bytes instead (bytes
  // that do not compile are not asked for again).
  return WebAssembly.compileStreaming(download(url))
    .catch((e) => (e instanceof WebAssembly.CompileError ? Promise.reject(e) : whole()));
})();
compiling.catch(() => {});
const gameData = download(files['game.data']).then((r) => r.arrayBuffer());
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
  running = true;
  const compiled = await compiling;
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
      for (const [name, bytes] of Object.entries(saved)) m.FS.writeFile(`/save/${name}`, bytes);
      layout();  // before the first frame is drawn
    }],
  });
  setRuntime(module);
  layout();
  ready.then(registerWorker);
}

// A file the start needs that did not arrive whole, or a module that does not compile: the page
// says so instead of a black screen, and lets the game go, so a new tab can play.
function failed(e) {
  if (globalThis.console) console.error(e);
  stop();
  showNotice('VOLKARIN をよみこめませんでした。ネットワークをたしかめて、もう一度ためしてください。', true, 'もう一度');
}
if (!givenUp) start().catch(failed);
