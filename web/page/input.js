// Input on the game screen: mouse, finger and pen on the canvas (a tap is a click), and the keys,
// each put in the game's queue as the event the game reads.
import {log} from './probe.js';
import {push} from './queue.js';
import {canvas, gamePoint, stage} from './screen.js';
import {unlockAudio} from './sound.js';

const buttonOf = (e) => (e.button === 1 ? 1 : e.button === 2 ? 2 : 0);
let pressed = null;
canvas.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  unlockAudio();
  stage.focus({preventScroll: true});
  log('inputLog', {type: 'pointerdown', at: performance.now()});
  if (pressed !== null) return;
  pressed = e.pointerId;
  try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* a finished pointer */ }
  const [x, y] = gamePoint(e);
  push({type: 1, a: x, b: y, c: buttonOf(e)});
});
const releasePointer = (e, cancelled) => {
  if (e.pointerId !== pressed) return;
  e.preventDefault();
  unlockAudio();
  pressed = null;
  log('inputLog', {type: 'pointerup', at: performance.now()});
  const [x, y] = cancelled ? [-1, -1] : gamePoint(e);
  push({type: 2, a: x, b: y, c: buttonOf(e)});
};
canvas.addEventListener('pointerup', (e) => releasePointer(e, false));
canvas.addEventListener('pointercancel', (e) => releasePointer(e, true));
for (const type of ['contextmenu', 'dblclick', 'selectstart', 'dragstart', 'gesturestart']) {
  document.addEventListener(type, (e) => { if (!e.target.closest || !e.target.closest('input')) e.preventDefault(); });
}
document.addEventListener('touchend', unlockAudio, {passive: true});

// Keys on the game screen. Focus stays on the stage, which is not editable: an input method
// switched on then composes nothing, and the keys reach the game as they are.
const codeLetters = (code) => {
  if (/^Key[A-Z]$/.test(code)) return code.charAt(3).toLowerCase();
  if (code === 'Minus') return '-';
  return null;
};
document.addEventListener('keydown', (e) => {
  if (document.querySelector('dialog[open]')) return;  // the box or dialog has the keys
  const held = e.ctrlKey || e.altKey || e.metaKey;
  // Ctrl+Q is the quit button (no browser of a school's devices takes it for itself).
  if (e.ctrlKey && !e.altKey && !e.metaKey && (e.code === 'KeyQ' || e.key === 'q' || e.key === 'Q')) {
    e.preventDefault();
    unlockAudio();
    if (!e.repeat) keyEvent({type: 3, a: 7});
    return;
  }
  if (held) return;  // the browser's own shortcuts stay the browser's
  let event = null;
  switch (e.key) {
    case 'F1': event = {type: 3, a: 6}; break;
    case 'Escape': case 'Esc': event = {type: 3, a: 3}; break;
    case 'Backspace': event = {type: 3, a: 2}; break;
    case 'Enter': case ' ': case 'Spacebar': event = {type: 3, a: 4}; break;
    case 'ArrowLeft': case 'Left': event = {type: 3, a: 5, c: -1, d: 0}; break;
    case 'ArrowRight': case 'Right': event = {type: 3, a: 5, c: 1, d: 0}; break;
    case 'ArrowUp': case 'Up': event = {type: 3, a: 5, c: 0, d: -1}; break;
    case 'ArrowDown': case 'Down': event = {type: 3, a: 5, c: 0, d: 1}; break;
    case 'Tab': e.preventDefault(); return;
    default: {
      let text = [...e.key].length === 1 ? e.key : null;
      // An input method that still takes the key reports "Process": the key's place tells which
      // letter it is.
      if (text === null && (e.key === 'Process' || e.key === 'Unidentified' || e.isComposing)) text = codeLetters(e.code);
      if (text === null) return;
      event = {type: 3, a: 1, b: text.codePointAt(0)};
    }
  }
  e.preventDefault();
  unlockAudio();
  if (!e.repeat) keyEvent(event);
});
function keyEvent(event) {
  log('inputLog', {type: 'key', at: performance.now()});
  push(event);
}
// Text an input method still commits on the game screen goes to the game as typed kana.
document.addEventListener('compositionend', (e) => {
  if (document.querySelector('dialog[open]') || !e.data) return;
  push({type: 4, text: e.data});
});
