// A classic script inside the page's head (make_site.py puts it there, the contest server allows
// it by its hash): run as the page arrives, before the page's own script has come, it opens the
// game's IndexedDB, which takes a fresh profile a tenth of a second or more and which the first
// picture waits for. storage.js takes the open database from here.
'use strict';
window.volkarinDatabase = new Promise((resolve) => {
  let request;
  try { request = indexedDB.open('volkarin', 1); } catch (_) { resolve(null); return; }
  request.onupgradeneeded = () => request.result.createObjectStore('files');
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => resolve(null);
  request.onblocked = () => resolve(null);
});
