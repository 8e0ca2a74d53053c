// The game's downloads, each with an end. A school's shared network may bring the module slowly,
// so no download is cut for taking long; one that fails, or in which no byte arrives for
// STALL_MS, is given up, and the page says the game could not be loaded instead of waiting for
// ever on a black screen.
const STALL_MS = 20000;

// A download's stall limit: `signal` aborts its fetch once `watch()` has not been called for
// STALL_MS (it is called at the start and at every piece that arrives); `end()` stops the watch.
function stallWatch(url) {
  const abort = new AbortController();
  let timer = null;
  const watch = () => {
    clearTimeout(timer);
    timer = setTimeout(() => abort.abort(new Error(`${url}: no byte for ${STALL_MS / 1000} s`)), STALL_MS);
  };
  watch();
  return {signal: abort.signal, watch, end: () => clearTimeout(timer)};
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

// The file at `url` as a Response whose body ends in an error once it stalls: a Response still,
// so the module compiles while it streams in. `onBytes`, when given, hears of each piece's size
// as it arrives (the loading bar).
export async function download(url, onBytes = null) {
  const stall = stallWatch(url);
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

// The whole file at `url` as an ArrayBuffer, with the same end as download(): its pieces joined
// once at the end, rather than a stream made again of them for the browser to join.
export async function downloadBytes(url, onBytes = null) {
  const stall = stallWatch(url);
  const response = await fetchAnswer(url, stall);
  const reader = response.body.getReader();
  const pieces = [];
  let length = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      stall.watch();
      if (onBytes) onBytes(value.byteLength);
      pieces.push(value);
      length += value.byteLength;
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

// A classic script (the module's loader), from a download that has an end. The script element
// then finds it in the browser's cache (its name never changes, it is kept for good); the
// contest server's policy allows no script from a blob.
export async function loadScript(url) {
  await downloadBytes(url);
  await new Promise((resolve, reject) => {
    const s = document.createElement('script');
    const timer = setTimeout(() => reject(new Error(`${url}: the script did not come again`)), STALL_MS);
    s.src = url;
    s.onload = () => { clearTimeout(timer); resolve(); };
    s.onerror = () => { clearTimeout(timer); reject(new Error(`${url}: the script did not run`)); };
    document.head.appendChild(s);
  });
}
