// The queue the game takes its input from: clicks, touches, keys, the answers of its boxes and
// the figure's ticks. The game takes them only when it waits (its message loop, a box, a
// dialog) or pumps its messages; nothing is kept for a game that does not run yet.
import {ticksOn} from './clock.js';
import {expose} from './probe.js';
import {closeUnusedTab} from './tabs.js';

const queue = [];
let wake = null;    // resolves the game's wait, when it waits
let waitingIn = 0;  // 1 the message loop, 2 a box or dialog, 0 running
let started = false;
let ticker = null;

let resolveReady;
// The game's first wait in its message loop: its title screen is up.
export const ready = new Promise((resolve) => { resolveReady = resolve; });
const idleWaiters = [];
expose('ready', ready);
expose('idle', () => new Promise((resolve) => { idleWaiters.push(resolve); checkIdle(); }));

export function setStarted(on) {
  started = on;
}

export function push(event) {
  if (!started) return;
  if (event.type === 5 && queue.some((e) => e.type === 5)) return;  // one tick is enough
  queue.push(event);
  if (wake) { const w = wake; wake = null; w(); }
}

function checkIdle() {
  if (waitingIn !== 1 || queue.some((e) => e.type !== 5)) return;
  while (idleWaiters.length) idleWaiters.shift()();
}

export function takeEvent() {
  return queue.shift() || null;
}

export function waitEvent(place, timeout) {
  return new Promise((resolve) => {
    waitingIn = place;
    if (place === 1) {
      closeUnusedTab();
      resolveReady();
      checkIdle();
    }
    let timer = null;
    const done = () => { if (timer !== null) clearTimeout(timer); waitingIn = 0; resolve(); };
    wake = done;
    if (timeout >= 0) timer = setTimeout(() => { if (wake === done) wake = null; done(); }, timeout);
  });
}

// One tick at a time, when the game's next tick that changes something is due (never with a
// negative delay): the figure at rest changes every 0.8 s, and the module need not wake ten
// times a second to count.
export function timer(delay) {
  if (ticker !== null) clearTimeout(ticker);
  ticker = delay >= 0 && ticksOn ? setTimeout(() => { ticker = null; push({type: 5}); }, delay) : null;
}
