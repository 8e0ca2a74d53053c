// The service worker: the site of one build kept whole in one cache, so the game starts and
// plays with the network gone. make_site.py fills in the build and its files below.
'use strict';
const BUILD = '@build@';
const FILES = @files@;
const CACHE = `volkarin-${BUILD}`;

// All of this build's files or none: a new build waits until its set is complete.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)));
});

// Once no page of the old build is open, the new build takes over and the old files go.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((key) => key.startsWith('volkarin-') && key !== CACHE).map((key) => caches.delete(key)))));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  // The contest address and the class's level are asked of the server every time, never kept.
  if (url.pathname.endsWith('/contest-server.txt') || url.pathname.endsWith('/contest-level.txt')) return;
  // So are the class's words: a list changed since the last visit is dealt at the next.
  if (url.pathname.endsWith('/class-words.json')) return;
  // The game's page, whatever its query: the folder itself or its index.html. Any other page (the
  // home page) is answered as itself, from this build's files or the network.
  const scope = new URL(self.registration.scope).pathname;
  const gamePage = request.mode === 'navigate' && (url.pathname === scope || url.pathname === `${scope}index.html`);
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const hit = gamePage
      ? await cache.match('./', {ignoreSearch: true}) || await cache.match('index.html', {ignoreSearch: true})
      : await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
    return hit || fetch(request);
  }));
});
