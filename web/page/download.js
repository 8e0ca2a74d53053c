// The game's downloads, each with an end. A school's shared network may bring the module slowly,
// so no download is cut for taking long; one that fails, or in which no byte arrives for
// stallMs (20 s, clock.js), is given up, and the page says the game could not be loaded instead of
// waiting for ever on a black screen. The contest server's small files and the entries go through
// the same watch with a shorter silence (contest.js).
import {stallMs} from './clock.js';

// A download's stall limit: `signal` aborts its fetch once `watch()` has not been called for
// `quietMs` (it is called at the start and at every piece that arrives); `end()` stops the watch,
// `silent()` tells whether the watch gave it up.
function stallWatch(url, quietMs) {
  const abort = new AbortController();
  let timer = null;
  let gaveUp = false;
  const watch = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      gaveUp = true;
      abort.abort(new Error(`${url}: no byte for ${quietMs / 1000} s`));
    }, quietMs);
  };
  watch();
  return {signal: abort.signal, watch, end: () => clearTimeout(timer), silent: () => gaveUp};
}

// The answer to `url`, refused when it fails or is an error.
async function fetchAnswer(url, stall) {
  let response;
  try {
    response = await fetch(url, {signal: stall.signal});
  } catch (e) {
    stall.end();
    throw e;
  }
  if (!response.ok || !response.body) {
    stall.end();
    throw new Error(`${url}: ${response.status}`);
  }
  return response;
}

// Every piece of a response's body joined once at the end, rather than a stream made again of
// them for the browser to join; the watch hears of each piece, and ends with the body.
async function readBody(response, stall, onBytes) {
  const pieces = [];
  let length = 0;
  try {
    if (response.body) {
      const reader = response.body.getReader();
      for (;;) {
        const {done, value} = await reader.read();
        if (done) break;
        stall.watch();
        if (onBytes) onBytes(value.byteLength);
        pieces.push(value);
        length += value.byteLength;
      }
    }
  } finally {
    stall.end();
  }
  const bytes = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.byteLength;
  }
  return bytes.buffer;
}

// The file at `url` as a Response whose body ends in an error once it stalls: a Response still,
// so the module compiles while it streams in. `onBytes`, when given, hears of each piece's size
// as it arrives (the loading bar).
export async function download(url, onBytes = null) {
  const stall = stallWatch(url, stallMs);
  const response = await fetchAnswer(url, stall);
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(controller) {
      try {
        const {done, value} = await reader.read();
        if (done) {
          stall.end();
          controller.close();
        } else {
          stall.watch();
          if (onBytes) onBytes(value.byteLength);
          controller.enqueue(value);
        }
      } catch (e) {
        stall.end();
        controller.error(e);
      }
    },
    cancel(reason) {
      stall.end();
      return reader.cancel(reason);
    },
  });
  return new Response(body, {status: response.status, headers: response.headers});
}

// The whole file at `url` as an ArrayBuffer, with the same end as download().
export async function downloadBytes(url, onBytes = null) {
  const stall = stallWatch(url, stallMs);
  return readBody(await fetchAnswer(url, stall), stall, onBytes);
}

// A request's whole answer, whatever its status: {status, ok, bytes}. Given up (rejected, with
// `silent` true on the error) once no byte of it has come for `quietMs`, from the request on:
// a server that took the request and says nothing, or stops halfway. `init` as fetch's, without
// its signal.
export async function askWithin(url, init, quietMs) {
  const stall = stallWatch(url, quietMs);
  try {
    const response = await fetch(url, {...init, signal: stall.signal});
    const bytes = await readBody(response, stall, null);
    return {status: response.status, ok: response.ok, bytes};
  } catch (e) {
    stall.end();
    throw Object.assign(new Error(`${url}: ${e && e.message}`), {silent: stall.silent()});
  }
}

// A classic script (the module's loader), from a download that has an end. The script element
// then finds it in the browser's cache (its name never changes, it is kept for good); the
// contest server's policy allows no script from a blob.
export async function loadScript(url) {
  await downloadBytes(url);
  await new Promise((resolve, reject) => {
    const s = document.createElement('script');
    const timer = setTimeout(() => reject(new Error(`${url}: the script did not come again`)), stallMs);
    s.src = url;
    s.onload = () => { clearTimeout(timer); resolve(); };
    s.onerror = () => { clearTimeout(timer); reject(new Error(`${url}: the script did not run`)); };
    document.head.appendChild(s);
  });
}
