// The game's downloads, each with an end. A school's shared network may bring the module slowly,
// so no download is cut for taking long; one that fails, or in which no byte arrives for
// STALL_MS, is given up, and the page says the game could not be loaded instead of waiting for
// ever on a black screen.
const STALL_MS = 20000;

// The file at `url` as a Response whose body ends in an error once it stalls: a Response still,
// so the module compiles while it streams in. `onBytes`, when given, hears of each piece's size
// as it arrives (the loading bar).
export async function download(url, onBytes = null) {
  const abort = new AbortController();
  let timer = null;
  const watch = () => {
    clearTimeout(timer);
    timer = setTimeout(() => abort.abort(new Error(`${url}: no byte for ${STALL_MS / 1000} s`)), STALL_MS);
  };
  watch();
  let response;
  try {
    response = await fetch(url, {signal: abort.signal});
  } catch (e) {
    clearTimeout(timer);
    throw e;
  }
  if (!response.ok || !response.body) {
    clearTimeout(timer);
    throw new Error(`${url}: ${response.status}`);
  }
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(controller) {
      try {
        const {done, value} = await reader.read();
        if (done) {
          clearTimeout(timer);
          controller.close();
        } else {
          watch();
          if (onBytes) onBytes(value.byteLength);
          controller.enqueue(value);
        }
      } catch (e) {
        clearTimeout(timer);
        controller.error(e);
      }
    },
    cancel(reason) {
      clearTimeout(timer);
      return reader.cancel(reason);
    },
  });
  return new Response(body, {status: response.status, headers: response.headers});
}

// A classic script (the module's loader), from a download that has an end. The script element
// then finds it in the browser's cache (its name never changes, it is kept for good); the
// contest server's policy allows no script from a blob.
export async function loadScript(url) {
  await (await download(url)).arrayBuffer();
  await new Promise((resolve, reject) => {
    const s = document.createElement('script');
    const timer = setTimeout(() => reject(new Error(`${url}: the script did not come again`)), STALL_MS);
    s.src = url;
    s.onload = () => { clearTimeout(timer); resolve(); };
    s.onerror = () => { clearTimeout(timer); reject(new Error(`${url}: the script did not run`)); };
    document.head.appendChild(s);
  });
}
