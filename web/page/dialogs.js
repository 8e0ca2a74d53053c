// The game's boxes and dialogs as HTML <dialog>s: the message box (a warning with OK, a question
// with はい and いいえ), the settings, the about panel and the contest's name. Their buttons go to
// the game's queue; what they do to the game is the game's.
import {expose} from './probe.js';
import {push} from './queue.js';
import {runtime} from './runtime.js';
import {cssScale, onLayout, stage} from './screen.js';
import {unlockAudio} from './sound.js';
import {closeUnusedTab, openTabNow} from './tabs.js';

const dialogPart = (id) => document.getElementById(id);
let openBox = null;  // what window.volkarin.boxes() reports
let boxQuestion = false;
const boxStack = [];
expose('boxes', () => openBox);
const dialogs = {box: dialogPart('box'), settings: dialogPart('settings'), about: dialogPart('about'), name: dialogPart('name')};
const showing = new Set();  // dialogs the game has open: one that closes by itself comes back

function show(dialog) {
  showing.add(dialog);
  if (!dialog.open) dialog.showModal();
}

function hide(dialog) {
  showing.delete(dialog);
  if (dialog.open) dialog.close();
}

for (const dialog of Object.values(dialogs)) {
  // Esc: a warning is answered OK, a question not at all, a dialog closes as with its button.
  dialog.addEventListener('cancel', (e) => { e.preventDefault(); escape(dialog); });
  dialog.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' || e.key === 'Esc') { e.preventDefault(); escape(dialog); }
    unlockAudio();
  });
  dialog.addEventListener('pointerdown', unlockAudio);
  dialog.addEventListener('close', () => { if (showing.has(dialog)) dialog.showModal(); });
}

function escape(dialog) {
  if (dialog === dialogs.box) { if (!boxQuestion) answer(0); return; }
  if (dialog === dialogs.name) { push({type: 7, a: 7}); return; }
  push({type: 7, a: 4});
}

function answer(value) {
  push({type: 6, a: value});
}

// ---- The message box -------------------------------------------------------------------------
export function openMessage(text, question) {
  // A tab opened for a page the game then refused (no name, say) closes at once, so the player
  // is back at the game where the box explains why.
  closeUnusedTab();
  boxQuestion = question;
  dialogPart('box-text').textContent = text;
  const buttons = dialogPart('box-buttons');
  buttons.textContent = '';
  const captions = question ? [['はい', 1], ['いいえ', 2]] : [['OK', 0]];
  for (const [caption, value] of captions) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = caption;
    b.addEventListener('click', () => answer(value));
    buttons.appendChild(b);
  }
  boxStack.push(openBox);
  openBox = {kind: 'message', text, buttons: captions.map((c) => c[0])};
  show(dialogs.box);
  buttons.firstChild.focus();
}

export function closeMessage() {
  hide(dialogs.box);
  openBox = boxStack.pop() || null;
}

// ---- Settings ----------------------------------------------------------------------------------
export function openSettings(soundOn, level, allowed) {
  dialogPart(soundOn ? 'sound-on' : 'sound-off').checked = true;
  dialogPart(level === 1 ? 'level-adults' : 'level-kids').checked = true;
  dialogPart('level-group').disabled = !allowed;
  dialogPart('level-legend').textContent = allowed ? '難易度' : 'ゲーム中は難易度変更不可';
  dialogPart('clear-kids').disabled = !allowed;
  dialogPart('clear-adults').disabled = !allowed;
  openBox = {kind: 'settings', text: '', buttons: ['こどもハイスコア消去', '大人ハイスコア消去', '設定終了']};
  show(dialogs.settings);
  dialogPart('sound-on').checked ? dialogPart('sound-on').focus() : dialogPart('sound-off').focus();
}
dialogPart('sound-on').addEventListener('change', () => push({type: 7, a: 1, b: 1}));
dialogPart('sound-off').addEventListener('change', () => push({type: 7, a: 1, b: 0}));
dialogPart('level-kids').addEventListener('change', () => push({type: 7, a: 2, b: 0}));
dialogPart('level-adults').addEventListener('change', () => push({type: 7, a: 2, b: 1}));
dialogPart('clear-kids').addEventListener('click', () => push({type: 7, a: 3, b: 0}));
dialogPart('clear-adults').addEventListener('click', () => push({type: 7, a: 3, b: 1}));
dialogPart('settings-return').addEventListener('click', () => push({type: 7, a: 4}));

// ---- About -------------------------------------------------------------------------------------
export function openAbout(image) {
  dialogPart('about-picture').getContext('2d').putImageData(image, 0, 0);
  openBox = {kind: 'about', text: 'Ver 1.05', buttons: ['RETURN']};
  show(dialogs.about);
  layoutAbout();
  dialogPart('about-return').focus();
}

function layoutAbout() {
  const k = Math.max(1, Math.floor(Math.min(2.5 * Math.max(1, cssScale), window.innerHeight * 0.9 / 223)));
  dialogs.about.style.setProperty('--about', k);
  dialogs.about.style.width = `${127 * k}px`;
  dialogs.about.style.height = `${223 * k}px`;
}
onLayout(layoutAbout);
dialogPart('about-return').addEventListener('click', () => push({type: 7, a: 4}));
dialogPart('about-link').addEventListener('click', (e) => {
  e.preventDefault();
  openTabNow();  // within the player's click: a tab opened later would be refused
  push({type: 7, a: 5});
});

// ---- The contest's name: at most 10 bytes of CP932, measured by the game's own converter as it
// is typed ----------------------------------------------------------------------------------------
const nameInput = dialogPart('name-input');
let composing = false;

function fitName() {
  if (!runtime) return;
  let text = nameInput.value;
  let pos = nameInput.selectionStart ?? text.length;
  const fits = (t) => cp932Length(t) <= 10;
  // What was just typed stands before the cursor: it loses characters from its end until the
  // name fits, so a key typed at the limit changes nothing.
  while (!fits(text) && text.length) {
    const at = pos > 0 ? pos : text.length;
    const n = at >= 2 && /[\uDC00-\uDFFF]/.test(text[at - 1]) && /[\uD800-\uDBFF]/.test(text[at - 2]) ? 2 : 1;
    text = text.slice(0, at - n) + text.slice(at);
    if (pos > 0) pos -= n;
  }
  if (text !== nameInput.value) {
    nameInput.value = text;
    nameInput.setSelectionRange(pos, pos);
  }
}

// The export is called straight: the game is inside its own wait, and a call that went through
// the runtime's ccall would come back as a promise.
function cp932Length(text) {
  const size = runtime.lengthBytesUTF8(text) + 1;
  const at = runtime._malloc(size);
  runtime.stringToUTF8(text, at, size);
  const length = runtime._volkarin_cp932_length(at);
  runtime._free(at);
  return length;
}

nameInput.addEventListener('compositionstart', () => { composing = true; });
nameInput.addEventListener('compositionend', () => { composing = false; fitName(); });
nameInput.addEventListener('input', (e) => { if (!composing && !e.isComposing) fitName(); });
nameInput.addEventListener('keydown', (e) => {
  // Enter presses OK, but not the Enter that ends a conversion.
  if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) { e.preventDefault(); nameOk(); }
});

function nameOk() {
  fitName();
  openTabNow();  // the contest page will show in it: only the player's click may open one
  push({type: 7, a: 6, text: nameInput.value});
}
dialogPart('name-ok').addEventListener('click', nameOk);
dialogPart('name-cancel').addEventListener('click', () => push({type: 7, a: 7}));

export function openName() {
  openBox = {kind: 'name', text: '', buttons: ['CANCEL', 'OK']};
  show(dialogs.name);
  nameInput.focus();
  nameInput.select();  // the name typed last time, selected: typing replaces it
}

export function closeDialog() {
  for (const name of ['settings', 'about', 'name']) hide(dialogs[name]);
  openBox = null;
  stage.focus({preventScroll: true});
}
