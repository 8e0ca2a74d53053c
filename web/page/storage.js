// The saved files in IndexedDB: one record per file, each write complete before the game goes on.
//
// Beside the files a generation counts their changes. The tab that takes the game claims the next
// one as it reads them, and each of its writes checks, in the write's own transaction, that the
// generation is still the last one it read or wrote: a tab stopped in the background while another
// took the game and saved finds a newer one, and writes nothing over the newer files.
let db = null;
let usable = false;
const STORE = 'files';
const GENERATION = '.generation';
let generation = 0;  // the files' generation as this tab last read or wrote them
let staleListener = () => {};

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
      generation = claimed ? next : count(out[GENERATION]);
      resolve({saved: out, claimed});
    };
    t.onerror = t.onabort = (e) => {
      if (e && e.preventDefault) e.preventDefault();
      generation = count(out[GENERATION]);
      resolve({saved: request.readyState === 'done' ? out : null, claimed: false});
    };
  });
}

// true once the bytes are on disk; false when the browser refused them. A write that finds the
// files changed by another tab is not made, this tab stops (onStale), and the game's wait for the
// write never ends: nothing of this tab reaches the files again.
export function storeFile(name, bytes, durability = 'strict') {
  return new Promise((resolve) => {
    if (!db) { resolve(false); return; }
    let t;
    let stale = false;
    try {
      t = transaction('readwrite', durability);
      const store = t.objectStore(STORE);
      const data = bytes.buffer.byteLength === bytes.length ? bytes.buffer : bytes.slice().buffer;
      const check = store.get(GENERATION);
      check.onsuccess = () => {
        if (count(check.result) !== generation) {
          stale = true;
          t.abort();
          return;
        }
        try {
          store.put(data, name);
          store.put(generation + 1, GENERATION);
        } catch (_) { t.abort(); }
      };
    } catch (_) { resolve(false); return; }
    t.oncomplete = () => { generation += 1; resolve(true); };
    t.onerror = t.onabort = () => {
      if (stale) { staleListener(); return; }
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
      if (count(check.result) === generation) { resolve(true); return; }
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
  const {saved, claimed} = await readAndClaim();
  if (saved === null) return {};
  usable = claimed;
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  const files = {};
  for (const [name, value] of Object.entries(saved)) {
    const bytes = asBytes(value);
    if (bytes && /^[A-Za-z0-9_-][A-Za-z0-9_.-]*$/.test(name) && bytes.length <= 65536) files[name] = bytes;
  }
  return files;
}
