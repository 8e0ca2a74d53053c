// The date, the seconds the game's deals start from, and whether the figure's timer runs. The
// shipped page takes none of them from its address: a pupil who could fix the deals could learn a
// contest's words ahead, one who could fix the date could back-date a high score. The tests' site
// has its own form of this module (test/clock.js).
export const ticksOn = true;

export function today() {
  const d = new Date();
  return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
}

export function seconds() {
  return Math.floor(Date.now() / 1000);
}
