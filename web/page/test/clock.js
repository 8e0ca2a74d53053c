// The test build's clock: the site the tests make (make_site.py --test) takes this in place of
// ../clock.js. ?seed=N fixes the deals, ?today=YYYY-MM-DD the date, ?ticks=0 stops the figure's
// timer, so a browser test can hold the page against the desktop game on the same seed and date;
// ?stall=MS shortens the downloads' silence limit, so a test can show a download slower than it
// whole without waiting 20 real seconds.
const query = new URLSearchParams(location.search);

export const ticksOn = query.get('ticks') !== '0';

export const stallMs = /^\d+$/.test(query.get('stall') || '') ? Number(query.get('stall')) : 20000;

export function today() {
  const fixed = /^(\d{4})-(\d{2})-(\d{2})$/.exec(query.get('today') || '');
  if (fixed) return Number(fixed[1]) * 10000 + Number(fixed[2]) * 100 + Number(fixed[3]);
  const d = new Date();
  return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
}

export function seconds() {
  const seed = query.get('seed');
  return seed !== null && /^\d+$/.test(seed) ? Number(seed) : Math.floor(Date.now() / 1000);
}
