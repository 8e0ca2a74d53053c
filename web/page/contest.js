// What the page asks of the contest server that serves it, each ask with an end: the contest
// address (contest-server.txt) at each entry, the class's level for a new device
// (contest-level.txt), the class's own words (class-words.json), and an entry posted from the
// name dialog. None is waited for inside a click: an answer comes into the game's queue, within
// LIMIT_MS of silence, and the figure goes on moving meanwhile.
import {askWithin} from './download.js';
import {expose} from './probe.js';
import {push} from './queue.js';

// The limit is on silence, not on length (as for the downloads, only shorter): a server that
// takes the request and says nothing for this long is given up, while a slow school link that
// keeps bringing the class's list is never cut.
const LIMIT_MS = 3000;
// How an answer came (the game's ContestAnswer): it came (whatever its status), this device
// offline, or the class's server silent (no byte within LIMIT_MS, or the connection refused while
// the device says it is online).
const CAME = 0;
const OFFLINE = 1;
const SILENT = 2;

// `url` asked with the limit, never from a cache: {a: CAME, ok, status, text} or {a: OFFLINE or
// SILENT}.
async function ask(url, init = {}) {
  if (navigator.onLine === false) return {a: OFFLINE};
  try {
    const {ok, status, bytes} = await askWithin(url, {cache: 'no-store', ...init}, LIMIT_MS);
    return {a: CAME, ok, status, text: new TextDecoder().decode(bytes)};
  } catch (_) {
    return {a: navigator.onLine === false ? OFFLINE : SILENT};
  }
}

const firstLine = (text) => text.split(/\r?\n/)[0].trim();

// The address the site named at the last entry: whether the game posts an entry itself.
let lastServer = '';

async function contestServer() {
  lastServer = '';
  // Never from a cache: the teacher may have named another server since.
  const answer = await ask('contest-server.txt');
  if (answer.a !== CAME) return {a: answer.a, text: ''};
  lastServer = answer.ok ? firstLine(answer.text) : '';
  return {a: CAME, text: lastServer};
}

export function askContestServer() {
  contestServer().then(({a, text}) => push({type: 8, a, text}));
}

function sameOrigin(url) {
  try { return new URL(url, location.href).origin === location.origin; } catch (_) { return false; }
}

// Whether the contest server the site named last is this site's own: the game then posts its
// entries itself, and no tab is opened for the contest page.
export function postsHere() { return lastServer !== '' && sameOrigin(lastServer); }

// How an entry's answer came (the game's EntryAnswer): the server's own sentence (text), this
// device offline, the server silent, the server saying it failed (a 5xx with no sentence: its
// store, say), or an answer with no sentence of the game's.
const SAID = 0;
const FAILED = 3;
const UNSAID = 4;

async function sendEntry(url, body) {
  const answer = await ask(url, {
    method: 'POST',
    headers: {'Content-Type': 'application/x-www-form-urlencoded', 'Accept': 'application/json'},
    body,
  });
  if (answer.a !== CAME) return {a: answer.a, text: ''};
  let said = null;
  try { said = JSON.parse(answer.text); } catch (_) { /* not the contest server's JSON */ }
  if (said && typeof said.message === 'string' && said.message) return {a: SAID, text: said.message};
  return {a: answer.status >= 500 ? FAILED : UNSAID, text: ''};
}

// Posts an entry as the contest page's form would (the same bytes, to the same script) when the
// contest server is this site's own, and says so: the answer comes into the queue. false where
// the server is another origin's (the page then goes to a tab, as it always has).
export function postEntry(url, body) {
  if (!sameOrigin(url)) return false;
  expose('lastEntryBody', body);
  sendEntry(url, body).then(({a, text}) => push({type: 9, a, text}));
  return true;
}

// The class's own words, when the server that serves the site has a list: asked for once, from
// the first moment, beside the module's download, with the limit; null for none (a site with no
// list, a server that did not answer: the level's own words are played, and the next start asks
// again).
const classWords = ask('class-words.json').then((answer) => {
  if (answer.a !== CAME || !answer.ok) return null;
  try { return JSON.parse(answer.text); } catch (_) { return null; }
});

// A file of the class's words by its name (questions_k.txt, ...); null when there is none.
export async function classFile(name) {
  const words = await classWords;
  if (!words || typeof words !== 'object' || !words.files || typeof words.files[name] !== 'string') return null;
  return words.files[name];
}

// The level a device new to this contest server starts on, as the server that serves the game
// says in contest-level.txt ('k' or 'a'); '' where the site says none (another web server, or
// no network, no answer within LIMIT_MS: the start does not wait for a silent server).
export async function classLevel() {
  const answer = await ask('contest-level.txt');
  if (answer.a !== CAME || !answer.ok) return '';
  const line = firstLine(answer.text);
  return line === 'k' || line === 'a' ? line : '';
}
