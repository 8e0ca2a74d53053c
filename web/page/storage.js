// The saved files in IndexedDB: one record per file, each write complete before the game goes on.
import {expose} from './probe.js';

let db = null;
let usable = false;
const STORE = 'files';

function openDatabase() {
  return new Promise((resolve) => {
    let request;
    try { request = indexedDB.open('volkarin', 1); } catch (_) { resolve(null); return; }
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}

function transaction(mode, durability = 'strict') {
  // 'strict': the browser reports the write complete only once it is on disk.
  return db.transaction(STORE, mode, {durability});
}

function readAll() {
  return new Promise((resolve) => {
    const out = {};
    let t;
    try { t = transaction('readonly'); } catch (_) { resolve(null); return; }
    const request = t.objectStore(STORE).openCursor();
    request.onsuccess = () => {
      const c = request.result;
      if (!c) return;
      out[c.key] = c.value;
      c.continue();
    };
    t.oncomplete = () => resolve(out);
    t.onerror = t.onabort = () => resolve(null);
  });
}

export function storeFile(name, bytes, durability = 'strict') {
  return new Promise((resolve) => {
    if (!db) { resolve(false); return; }
    let t;
    try {
      t = transaction('readwrite', durability);
      t.objectStore(STORE).put(bytes.buffer.byteLength === bytes.length ? bytes.buffer : bytes.slice().buffer, name);
      // Asked to commit now, not when this task ends: a tab closed right after it keeps the write.
      if (t.commit) t.commit();
    } catch (_) { resolve(false); return; }
    t.oncomplete = () => resolve(true);
    t.onerror = t.onabort = () => resolve(false);
  });
}

// The writes of the game's start: each begun at once (IndexedDB keeps them in the order they
// were begun), all awaited together once the first picture is up (web/web_files.cpp).
const begun = [];
const storeLog = [];
expose('storeLog', storeLog);

export function beginStore(name, bytes) {
  const entry = {name, begun: performance.now(), done: null};
  storeLog.push(entry);
  begun.push(storeFile(name, bytes).then((kept) => { entry.done = performance.now(); return kept; }));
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

// The saved files as the game will find them in its /save/ folder: name -> bytes.
export async function openStorage() {
  db = await openDatabase();
  if (!db) return {};
  const saved = await readAll();
  if (saved === null) return {};
  // A write the browser refuses (a full disk, a private window that keeps nothing) shows here,
  // before the game counts on it. Only whether writes are taken at all: the probe keeps nothing,
  // so it does not wait for the disk's flush (every save of the game does).
  usable = await storeFile('.probe', new Uint8Array([1]), 'relaxed');
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  const files = {};
  for (const [name, value] of Object.entries(saved)) {
    const bytes = asBytes(value);
    if (bytes && /^[A-Za-z0-9_.-]+$/.test(name) && name !== '.probe' && bytes.length <= 65536) files[name] = bytes;
  }
  return files;
}
