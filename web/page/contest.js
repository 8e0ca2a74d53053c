// The contest server the page posts to, as the site names it in contest-server.txt: '' when the
// site names none, null when the network is gone (the page itself may come from the service
// worker's cache).
import {expose} from './probe.js';

let lastServer = '';

export async function contestServer() {
  try {
    const r = await fetch('contest-server.txt', {cache: 'no-store'});
    lastServer = r.ok ? (await r.text()).split(/\r?\n/)[0].trim() : '';
  } catch (_) {
    lastServer = '';
    return null;
  }
  return lastServer;
}

function sameOrigin(url) {
  try { return new URL(url, location.href).origin === location.origin; } catch (_) { return false; }
}

// Whether the contest server the site named last is this site's own: the game then posts its
// entries itself, and no tab is opened for the contest page.
export function postsHere() { return lastServer !== '' && sameOrigin(lastServer); }

// Posts an entry as the contest page's form would (the same bytes, to the same script) and
// returns the sentence of the server's answer; null when the server is another origin's (the
// page then goes to a tab, as it always has).
export async function postEntry(url, body) {
  if (!sameOrigin(url)) return null;
  expose('lastEntryBody', body);
  try {
    const r = await fetch(url, {
      method: 'POST',
      headers: {'Content-Type': 'application/x-www-form-urlencoded', 'Accept': 'application/json'},
      body,
      cache: 'no-store',
    });
    const answer = await r.json();
    if (typeof answer.message === 'string' && answer.message) return answer.message;
  } catch (_) {
    return 'おうぼを おくれませんでした。インターネットに つながっているか たしかめてね。';
  }
  return 'おうぼを うけつけて もらえませんでした。';
}

// The class's own words, when the server that serves the site has a list: asked for once, from
// the first moment, beside the module's download.
const classWords = fetch('class-words.json', {cache: 'no-store'})
  .then((r) => (r.ok ? r.json() : null))
  .catch(() => null);

// A file of the class's words by its name (questions_k.txt, ...); null when there is none.
export async function classFile(name) {
  const words = await classWords;
  if (!words || typeof words !== 'object' || !words.files || typeof words.files[name] !== 'string') return null;
  return words.files[name];
}

// The level a device new to this contest server starts on, as the server that serves the game
// says in contest-level.txt ('k' or 'a'); '' where the site says none (another web server, or
// no network).
export async function classLevel() {
  try {
    const r = await fetch('contest-level.txt', {cache: 'no-store'});
    if (!r.ok) return '';
    const line = (await r.text()).split(/\r?\n/)[0].trim();
    return line === 'k' || line === 'a' ? line : '';
  } catch (_) {
    return '';
  }
}
