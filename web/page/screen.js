// The screen: the canvas the game paints, placed and scaled in the window, and the overlay
// (key cursor, letters waiting, how the ended word is written) drawn as elements over it.
import {log} from './probe.js';
import {runtime} from './runtime.js';

const $ = (id) => document.getElementById(id);
export const canvas = $('screen');
export const stage = $('stage');
export const GAME_W = 544, GAME_H = 450;
const screen2d = canvas.getContext('2d', {alpha: false});

// CSS pixels per game pixel, as last laid out.
export let cssScale = 1;
const layoutListeners = [];

// Whole-number scales where they fit, never smoothed.
export function layout() {
  const dpr = window.devicePixelRatio || 1;
  const width = window.innerWidth * dpr, height = window.innerHeight * dpr;
  // The rule is the module's (web/screen_fit.h); until it runs the stage is not shown scaled.
  const device = runtime ? runtime._volkarin_scale(width, height) : dpr;
  cssScale = device / dpr;
  // The canvas's corner on a whole device pixel, so every game pixel is the same square.
  const left = Math.floor((width - GAME_W * device) / 2) / dpr;
  const top = Math.floor((height - GAME_H * device) / 2) / dpr;
  stage.style.transform = `translate(${left}px, ${top}px) scale(${cssScale})`;
  const ui = Math.min(2, Math.max(1, cssScale));
  for (const d of document.querySelectorAll('dialog')) d.style.setProperty('--ui', ui);
  for (const listener of layoutListeners) listener();
}
window.addEventListener('resize', layout);

// Called after every layout (a dialog sized by the game's scale).
export function onLayout(listener) {
  layoutListeners.push(listener);
}

// A point of the window in game pixels.
export function gamePoint(e) {
  const r = canvas.getBoundingClientRect();
  return [Math.floor((e.clientX - r.left) * GAME_W / r.width), Math.floor((e.clientY - r.top) * GAME_H / r.height)];
}

export function paint(image, x, y) {
  screen2d.putImageData(image, x, y);
  log('paintLog', {x, y, w: image.width, h: image.height, at: performance.now()});
}

const cursor = $('cursor'), pending = $('pending'), writing = $('writing');
export function overlay(ring, pendingText, writingText, centre) {
  if (ring) {
    cursor.getContext('2d').putImageData(ring.image, 0, 0);
    cursor.style.left = `${ring.x}px`;
    cursor.style.top = `${ring.y}px`;
  }
  cursor.hidden = !ring;
  pending.hidden = !pendingText;
  if (pending.textContent !== pendingText) pending.textContent = pendingText;
  writing.hidden = !writingText;
  if (writing.textContent !== writingText) writing.textContent = writingText;
  if (writingText) {
    const width = Math.min(GAME_W, writing.offsetWidth);
    writing.style.left = `${Math.min(Math.max(0, centre - Math.floor(width / 2)), GAME_W - width)}px`;
  }
}
