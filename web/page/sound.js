// Sound: the eight cues, decoded once into an AudioContext made at load (suspended); none plays
// before the player's first click or key.
import {files} from './files.js';
import {log} from './probe.js';

let audio = null;
let firstInput = false;
const cueBytes = {};
const cueBuffers = {};
let playing = null;
let waitingCue = null;
const cueNames = Object.keys(files).filter((name) => name.endsWith('.wav'));

function makeAudio() {
  if (audio) return;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  try { audio = new Context(); } catch (_) { return; }
  for (const name of cueNames) decodeCue(name);
}

function decodeCue(name) {
  if (!audio || !cueBytes[name] || cueBuffers[name]) return;
  const bytes = cueBytes[name];
  cueBytes[name] = null;
  audio.decodeAudioData(bytes.slice(0), (buffer) => {
    cueBuffers[name] = buffer;
    // Asked for while it was still on its way: it starts now, unless a newer cue came since.
    if (waitingCue === name) { waitingCue = null; startCue(name, buffer); }
  }, () => {});
}

// Called inside every click, touch and key of the player's: the browser lets the sound start
// from there on.
export function unlockAudio() {
  firstInput = true;
  makeAudio();
  if (!audio || audio.state === 'running') return;
  audio.resume();
  const silence = audio.createBuffer(1, 1, 22050);
  const source = audio.createBufferSource();
  source.buffer = silence;
  source.connect(audio.destination);
  source.start(0);
}

// Made now, suspended until the player's first click or key: decoding works meanwhile, and the
// sound of that very click plays (at once, or as soon as its decode ends).
makeAudio();

// Fetched once the module's own downloads are under way (they come first: the first frame needs
// them, the first cue only after a click).
export function fetchCues() {
  for (const name of cueNames) {
    fetch(files[name]).then((r) => r.arrayBuffer()).then((bytes) => { cueBytes[name] = bytes; decodeCue(name); })
      .catch(() => {});
  }
}

export function playSound(name) {
  if (!firstInput || !audio) return;
  const buffer = cueBuffers[name];
  waitingCue = null;
  if (!buffer) {
    if (cueNames.includes(name)) waitingCue = name;
    return;
  }
  startCue(name, buffer);
}

function startCue(name, buffer) {
  // The newest cue wins, as on the desktop.
  if (playing) { try { playing.stop(); } catch (_) { /* already ended */ } }
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(audio.destination);
  source.start(0);
  playing = source;
  log('audioLog', {name, at: performance.now()});
}
