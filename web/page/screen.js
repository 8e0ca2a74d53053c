// The screen: the canvas the game paints, placed and scaled in the window, and the overlay
// (key cursor, letters waiting, how the ended word is written) drawn as elements over it.
import {log} from './probe.js';
import {runtime} from './runtime.js';

const $ = (id) => document.getElementById(id);
export const canvas = $('screen');
export const stage = $('stage');
export const GAME_W = 544, GAME_H = 450;
const screen2d = canvas.getContext('2d', {alpha: false});

// CSS pixels and device pixels per game pixel, as last laid out.
let cssScale = 1;
export let deviceScale = 1;
const layoutListeners = [];

// Where the scale is a fraction the game's canvas is not what the player sees: the picture is
// the game drawn nearest-neighbour at the whole multiple above the scale (`sharp`), then smoothed
// down to its size in device pixels. Every game pixel comes out equally wide and an edge is soft
// by one device pixel at most; the canvas itself scaled by a fraction would draw some game pixels
// a device pixel wider than their neighbours (at 1.7, one pixel in three twice as wide). The
// game's canvas stays its 544 x 450 pixels, in the same place under the picture, and takes the
// pointer.
const view = $('view');
const view2d = view.getContext('2d', {alpha: false});
const sharpCanvas = document.createElement('canvas');
const sharp2d = sharpCanvas.getContext('2d', {alpha: false});
let fit = null;  // the rule's answer while a fraction is drawn; null at a whole scale
let redrawQueued = false;
let painted = false;  // the game has drawn on its canvas
const cursor = $('cursor'), pending = $('pending'), writing = $('writing');
let cursorAt = [0, 0];

function redraw() {
  redrawQueued = false;
  if (!fit) return;
  sharp2d.imageSmoothingEnabled = false;
  sharp2d.drawImage(canvas, 0, 0, sharpCanvas.width, sharpCanvas.height);
  // The key cursor's ring lies on whole game pixels: drawn with them, it is as sharp as they are.
  if (!cursor.hidden) {
    sharp2d.drawImage(cursor, cursorAt[0] * fit.sharp, cursorAt[1] * fit.sharp, 32 * fit.sharp, 32 * fit.sharp);
  }
  view2d.imageSmoothingEnabled = true;
  view2d.imageSmoothingQuality = 'low';  // bilinear: a mix only where a device pixel straddles an edge
  view2d.drawImage(sharpCanvas, 0, 0, view.width, view.height);
}
function queueRedraw() {
  if (!fit || redrawQueued) return;
  redrawQueued = true;
  requestAnimationFrame(redraw);
}

// The largest scale that fits, by the module's rule (web/screen_fit.h); until the module runs
// the stage is shown unscaled.
export function layout() {
  const dpr = window.devicePixelRatio || 1;
  const width = window.innerWidth * dpr, height = window.innerHeight * dpr;
  let f = {scale: dpr, width: GAME_W * dpr, height: GAME_H * dpr, sharp: 1};
  if (runtime) {
    const part = (n) => runtime._volkarin_fit(width, height, n);
    f = {scale: part(0), width: part(1), height: part(2), sharp: part(3)};
  }
  deviceScale = f.scale;
  cssScale = f.scale / dpr;
  // The picture's corner on a whole device pixel.
  const left = Math.floor((width - f.width) / 2) / dpr;
  const top = Math.floor((height - f.height) / 2) / dpr;
  stage.style.transform = `translate(${left}px, ${top}px) scale(${cssScale})`;
  const exact = !runtime || (f.width === f.sharp * GAME_W && f.height === f.sharp * GAME_H);
  fit = exact ? null : f;
  view.hidden = exact;
  stage.classList.toggle('drawn', !exact);
  if (!exact) {
    // A canvas given its size anew is cleared: only a size that changed is set.
    if (view.width !== f.width || view.height !== f.height) [view.width, view.height] = [f.width, f.height];
    if (sharpCanvas.width !== GAME_W * f.sharp) [sharpCanvas.width, sharpCanvas.height] = [GAME_W * f.sharp, GAME_H * f.sharp];
    view.style.width = `${f.width / dpr}px`;
    view.style.height = `${f.height / dpr}px`;
    view.style.transform = `translate(${left}px, ${top}px)`;
    // Nothing to draw before the game's first picture (the frame of the loading bar is shown).
    if (painted) redraw();
  }
  // The boxes and dialogs grow and shrink with the game, and never past its edges.
  for (const d of document.querySelectorAll('dialog')) {
    d.style.setProperty('--ui', cssScale);
    d.style.setProperty('--game-w', `${GAME_W * cssScale}px`);
    d.style.setProperty('--game-h', `${GAME_H * cssScale}px`);
  }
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
  painted = true;
  queueRedraw();
  log('paintLog', {x, y, w: image.width, h: image.height, at: performance.now()});
}

export function overlay(ring, pendingText, writingText, centre) {
  if (ring) {
    cursor.getContext('2d').putImageData(ring.image, 0, 0);
    cursor.style.left = `${ring.x}px`;
    cursor.style.top = `${ring.y}px`;
    cursorAt = [ring.x, ring.y];
  }
  if (ring || !cursor.hidden) queueRedraw();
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
