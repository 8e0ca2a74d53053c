// The date, the seconds the game's deals start from, whether the figure's timer runs, and how long
// a download may bring no byte before it is given up. The
// shipped page takes none of them from its address: a pupil who could fix the deals could learn a
// contest's words ahead, one who could fix the date could back-date a high score. The tests' site
// has its own form of this module (test/clock.js).
export const ticksOn = true;

// A school's shared network may bring the module slowly; a download silent this long is dead.
export const stallMs = 20000;

export function today() {
  const d = new Date();
  return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
}

export function seconds() {
  return Math.floor(Date.now() / 1000);
}
