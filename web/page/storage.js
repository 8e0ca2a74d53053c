// The saved files in IndexedDB: one record per file, each write complete before the game goes on.
//
// Beside the files a generation counts their changes. The tab that takes the game claims the next
// one as it reads them, and each of its writes checks, in the write's own transaction, that the
// generation is still one this tab read or wrote: a tab stopped in the background while another
// took the game and saved finds a newer one, and writes nothing over the newer files.
import {expose} from './probe.js';

let db = null;
let usable = false;
const STORE = 'files';
const GENERATION = '.generation';
// The generations this tab read or wrote. More than one: the start's writes run side by side,
// and one of them may find the count raised by another of this same tab before this tab has
// heard that the other was kept.
const mine = new Set();
let latest = 0;  // the highest of them
function own(count) {
  mine.add(count);
  latest = Math.max(latest, count);
}
let staleListener = () => {};

// The database the page's head began to open (start.js) as the page arrived.
let opening = null;
function database() {
  if (!opening) opening = Promise.resolve(window.volkarinDatabase || null).then((d) => { db = d; return d; });
  return opening;
}

function transaction(mode, durability = 'strict') {
  // 'strict': the browser reports the write complete only once it is on disk.
  return db.transaction(STORE, mode, {durability});
}

const count = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// Every record, and the claim of the next generation in the same transaction: no other tab's
// write can fall between what this tab read and what it claims. A refused claim (a full disk, a
// private window that keeps nothing) shows here, before the game counts on writing: the files
// read still count. Only whether writes are taken at all: the claim does not wait for the disk's
// flush (every save of the game does).
function readAndClaim() {
  return new Promise((resolve) => {
    const out = {};
    let t;
    try { t = transaction('readwrite', 'relaxed'); } catch (_) { resolve({saved: null, claimed: false}); return; }
    const store = t.objectStore(STORE);
    let claimed = false;
    let next = 0;
    const request = store.openCursor();
    request.onsuccess = () => {
      const c = request.result;
      if (c) {
        out[c.key] = c.value;
        c.continue();
        return;
      }
      next = count(out[GENERATION]) + 1;
      try {
        store.put(next, GENERATION);
        claimed = true;
      } catch (_) { /* writes refused: the files read still count */ }
    };
    // The generation is this tab's only once the claim is kept. A refused claim leaves the one
    // read: the game's later writes are then refused as writes, not taken for another tab's.
    t.oncomplete = () => {
      own(claimed ? next : count(out[GENERATION]));
      resolve({saved: out, claimed});
    };
    t.onerror = t.onabort = (e) => {
      if (e && e.preventDefault) e.preventDefault();
      own(count(out[GENERATION]));
      resolve({saved: request.readyState === 'done' ? out : null, claimed: false});
    };
  });
}

// true once the bytes are on disk; false when the browser refused them. A write that finds the
// files changed by another tab is not made, this tab stops (onStale), and the game's wait for the
// write never ends: nothing of this tab reaches the files again.
export function storeFile(name, bytes, durability = 'strict') {
  return write(name, bytes, durability, true);
}

function write(name, bytes, durability, checked) {
  return new Promise((resolve) => {
    if (!db) { resolve(false); return; }
    let t;
    let stale = false;
    let written = null;
    try {
      t = transaction('readwrite', durability);
      const store = t.objectStore(STORE);
      const data = bytes.buffer.byteLength === bytes.length ? bytes.buffer : bytes.slice().buffer;
      // Asked to commit at once, not when this task ends: a tab closed right after it keeps the
      // write.
      const put = (count) => {
        store.put(data, name);
        store.put(count, GENERATION);
        if (t.commit) t.commit();
      };
      if (!checked) {
        written = latest + 1;
        own(written);
        put(written);
      } else {
        const check = store.get(GENERATION);
        check.onsuccess = () => {
          const found = count(check.result);
          if (!mine.has(found)) {
            stale = true;
            t.abort();
            return;
          }
          // Raised from the count found here, not from what this tab last heard: a write of this
          // tab's begun before this one (the start's) may have raised it already.
          written = found + 1;
          // Counted as this tab's before the transaction ends: a check of this tab's (checkFresh)
          // may read it before this one's completion reaches the page.
          own(written);
          try { put(written); } catch (_) { t.abort(); }
        };
      }
    } catch (_) { resolve(false); return; }
    t.oncomplete = () => resolve(true);
    t.onerror = t.onabort = () => {
      if (stale) { staleListener(); return; }
      // A count never kept is no longer this tab's.
      if (written !== null) mine.delete(written);
      resolve(false);
    };
  });
}

// Whether another tab has written the files since this one last read or wrote them: resolves
// true when they are still this tab's (or there is no storage to compare), else calls onStale.
export function checkFresh() {
  return new Promise((resolve) => {
    if (!db) { resolve(true); return; }
    let t;
    try { t = transaction('readonly'); } catch (_) { resolve(true); return; }
    const check = t.objectStore(STORE).get(GENERATION);
    t.oncomplete = () => {
      if (mine.has(count(check.result))) { resolve(true); return; }
      staleListener();
      resolve(false);
    };
    t.onerror = t.onabort = () => resolve(true);
  });
}

// What the page does once this tab's files are found stale.
export function onStale(listener) {
  staleListener = listener;
}

// The writes of the game's start: each begun at once (IndexedDB keeps them in the order they
// were begun), all awaited together once the first picture is up (web/web_files.cpp). Each is
// asked to commit as it is begun, so a tab closed at its first frame keeps them: no time for the
// read a save's check needs. They need none: they come straight after this tab's own claim of
// the files, with the game's lock held, and count on from it as every save does.
const begun = [];
const storeLog = [];
expose('storeLog', storeLog);

export function beginStore(name, bytes) {
  const entry = {name, begun: performance.now(), done: null};
  storeLog.push(entry);
  begun.push(write(name, bytes, 'strict', false).then((kept) => { entry.done = performance.now(); return kept; }));
}

export async function finishStores() {
  const kept = await Promise.all(begun.splice(0));
  return kept.every(Boolean);
}

export function storageUsable() {
  return usable;
}

// Bytes as the game reads a file: anything else stored under a name is as a file that cannot be
// read.
function asBytes(value) {
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  return null;
}

// The saved files as the game will find them in its /save/ folder (name -> bytes), read again
// and the files' next generation claimed: called only once this tab holds the game's lock.
export async function openStorage() {
  if (!await database()) return {};
  const {saved, claimed} = await readAndClaim();
  if (saved === null) return {};
  usable = claimed;
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  return asFiles(saved);
}

// The records that are the game's files: the generation and anything else are not.
function asFiles(saved) {
  const files = {};
  for (const [name, value] of Object.entries(saved)) {
    const bytes = asBytes(value);
    if (bytes && /^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/.test(name) && bytes.length <= 65536) files[name] = bytes;
  }
  return files;
}
