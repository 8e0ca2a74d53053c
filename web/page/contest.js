// The contest server the page posts to, as the site names it in contest-server.txt: '' when the
// site names none, null when the network is gone (the page itself may come from the service
// worker's cache).
export async function contestServer() {
  try {
    const r = await fetch('contest-server.txt', {cache: 'no-store'});
    if (!r.ok) return '';
    return (await r.text()).split(/\r?\n/)[0].trim();
  } catch (_) {
    return null;
  }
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
