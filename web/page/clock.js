// The date, the seconds the game's deals start from, and whether the figure's timer runs.
const query = new URLSearchParams(location.search);

export const ticksOn = query.get('ticks') !== '0';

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
