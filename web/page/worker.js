// The service worker keeps this build for playing offline. Registered once the game is up: its
// download of the build's files never delays the first game (and it needs a secure context;
// plain http does without).
export function registerWorker() {
  if (navigator.serviceWorker && window.isSecureContext) navigator.serviceWorker.register('sw.js').catch(() => {});
}
