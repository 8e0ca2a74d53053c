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
