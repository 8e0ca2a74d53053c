// The game's boxes and dialogs as HTML <dialog>s: the message box (a warning with OK, a question
// with はい and いいえ), the settings, the about panel and the contest's name. Their buttons go to
// the game's queue; what they do to the game is the game's.
import {expose} from './probe.js';
import {push} from './queue.js';
import {runtime} from './runtime.js';
import {deviceScale, onLayout, stage} from './screen.js';
import {unlockAudio} from './sound.js';
import {postsHere} from './contest.js';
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
export function openMessage(text, question, captions = question ? [['はい', 1], ['いいえ', 2]] : [['OK', 0]]) {
  // A tab opened for a page the game then refused (no name, say) closes at once, so the player
  // is back at the game where the box explains why.
  closeUnusedTab();
  boxQuestion = question;
  dialogPart('box-text').textContent = text;
  const buttons = dialogPart('box-buttons');
  buttons.textContent = '';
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

// The contest server's answer to an entry the game posted: its rank or why it was refused, and
// the way back to the game.
export function openAnswer(text) {
  openMessage(text, false, [['ゲームにもどる', 0]]);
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
  // The panel's pixels by whole device pixels, as the game's, and at most nine tenths of the
  // game's height; below one device pixel a pixel (a window smaller than the game) by the fraction.
  const most = 0.9 * 450 * deviceScale / 223;
  const k = (most >= 1 ? Math.floor(most) : most) / (window.devicePixelRatio || 1);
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

// ---- The contest's name: at most 10 bytes of CP932 (five kana), measured by the game's own
// converter as it is typed. A character past the limit is refused where the child sees it; a
// conversion committed too long stays whole, marked, until the child shortens it. Nothing is
// ever cut without a word.
const nameInput = dialogPart('name-input');
const nameLeft = dialogPart('name-left');
let composing = false;
let lastFitting = '';

function nameBytes(text) { return runtime ? cp932Length(text) : 0; }

// Shows how many characters are left (a kana counts one, a half-width letter a half), or that
// the name is too long by how many.
function showNameLeft(refused = false) {
  const bytes = nameBytes(nameInput.value);
  const over = bytes > 10;
  nameInput.toggleAttribute('aria-invalid', over);
  nameInput.classList.toggle('too-long', over);
  nameLeft.classList.toggle('warn', over || refused);
  if (over) {
    nameLeft.textContent = `ながすぎます。あと ${Math.ceil((bytes - 10) / 2)}もじ けしてね`;
  } else if (refused) {
    nameLeft.textContent = '5もじまでです';
  } else {
    nameLeft.textContent = `のこり ${Math.floor((10 - bytes) / 2)}もじ`;
  }
  dialogPart('name-ok').disabled = over;
  return !over;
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
nameInput.addEventListener('compositionend', () => {
  composing = false;
  // A commit that is too long is kept whole and marked: the child chooses what to take away.
  if (nameBytes(nameInput.value) <= 10) lastFitting = nameInput.value;
  showNameLeft();
});
nameInput.addEventListener('input', (e) => {
  if (composing || e.isComposing) return;
  const typed = e.inputType === 'insertText' || e.inputType === 'insertReplacementText';
  if (typed && nameBytes(nameInput.value) > 10 && nameBytes(lastFitting) <= 10) {
    // A key typed past the limit: the name stays as it was, and the box says why.
    const pos = Math.max(0, (nameInput.selectionStart ?? 0) - (nameInput.value.length - lastFitting.length));
    nameInput.value = lastFitting;
    nameInput.setSelectionRange(pos, pos);
    showNameLeft(true);
    return;
  }
  if (nameBytes(nameInput.value) <= 10) lastFitting = nameInput.value;
  showNameLeft();
});
nameInput.addEventListener('keydown', (e) => {
  // Enter presses OK, but not the Enter that ends a conversion.
  if (e.key === 'Enter' && !e.isComposing && e.keyCode !== 229) { e.preventDefault(); nameOk(); }
});

function nameOk() {
  if (!showNameLeft()) { nameInput.focus(); return; }
  // The contest page shows in a tab only where the contest server is another site's; only the
  // player's click may open one. The game posts to its own server itself.
  if (!postsHere()) openTabNow();
  push({type: 7, a: 6, text: nameInput.value});
}
dialogPart('name-ok').addEventListener('click', nameOk);
dialogPart('name-cancel').addEventListener('click', () => push({type: 7, a: 7}));

export function openName() {
  openBox = {kind: 'name', text: '', buttons: ['CANCEL', 'OK']};
  show(dialogs.name);
  lastFitting = nameBytes(nameInput.value) <= 10 ? nameInput.value : '';
  showNameLeft();
  nameInput.focus();
  nameInput.select();  // the name typed last time, selected: typing replaces it
}

// Every box and dialog closed for good: the page stops.
export function closeAll() {
  for (const dialog of Object.values(dialogs)) hide(dialog);
  openBox = null;
  boxStack.length = 0;
}

export function closeDialog() {
  for (const name of ['settings', 'about', 'name']) hide(dialogs[name]);
  openBox = null;
  stage.focus({preventScroll: true});
}
