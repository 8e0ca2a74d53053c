// The contest server the page posts to, as the site names it in contest-server.txt, asked at each
// entry. The game does not wait for it inside the click: the answer comes into its queue, within
// LIMIT_MS, and the figure goes on moving meanwhile.
import {expose} from './probe.js';
import {push} from './queue.js';

const LIMIT_MS = 3000;
// How the answer came (the game's ContestAnswer): the address ('' when the site names none),
// this device offline, or the class's server silent (no answer in time, or the connection refused
// while the device says it is online).
const CAME = 0;
const OFFLINE = 1;
const SILENT = 2;

// The address the site named at the last entry: whether the game posts an entry itself.
let lastServer = '';

async function contestServer() {
  lastServer = '';
  if (navigator.onLine === false) return {a: OFFLINE, text: ''};
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LIMIT_MS);
  try {
    // Never from a cache: the teacher may have named another server since.
    const r = await fetch('contest-server.txt', {cache: 'no-store', signal: abort.signal});
    if (!r.ok) return {a: CAME, text: ''};
    lastServer = (await r.text()).split(/\r?\n/)[0].trim();
    return {a: CAME, text: lastServer};
  } catch (_) {
    return {a: navigator.onLine === false ? OFFLINE : SILENT, text: ''};
  } finally {
    clearTimeout(timer);
  }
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

export function askContestServer() {
  contestServer().then(({a, text}) => push({type: 8, a, text}));
}

// The level a device new to this contest server starts on, as the server that serves the game
// says in contest-level.txt ('k' or 'a'); '' where the site says none (another web server, or
// no network, no answer within LIMIT_MS: the start does not wait for a silent server).
export async function classLevel() {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LIMIT_MS);
  try {
    const r = await fetch('contest-level.txt', {cache: 'no-store', signal: abort.signal});
    if (!r.ok) return '';
    const line = (await r.text()).split(/\r?\n/)[0].trim();
    return line === 'k' || line === 'a' ? line : '';
  } catch (_) {
    return '';
  } finally {
    clearTimeout(timer);
  }
}
