// The contest server the page posts to, as the site names it in contest-server.txt, asked at each
// entry. The game does not wait for it inside the click: the answer comes into its queue, within
// LIMIT_MS, and the figure goes on moving meanwhile.
import {push} from './queue.js';

const LIMIT_MS = 3000;
// How the answer came (the game's ContestAnswer): the address ('' when the site names none),
// this device offline, or the class's server silent (no answer in time, or the connection refused
// while the device says it is online).
const CAME = 0;
const OFFLINE = 1;
const SILENT = 2;

async function contestServer() {
  if (navigator.onLine === false) return {a: OFFLINE, text: ''};
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LIMIT_MS);
  try {
    // Never from a cache: the teacher may have named another server since.
    const r = await fetch('contest-server.txt', {cache: 'no-store', signal: abort.signal});
    if (!r.ok) return {a: CAME, text: ''};
    return {a: CAME, text: (await r.text()).split(/\r?\n/)[0].trim()};
  } catch (_) {
    return {a: navigator.onLine === false ? OFFLINE : SILENT, text: ''};
  } finally {
    clearTimeout(timer);
  }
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
