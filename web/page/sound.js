// Sound: the eight cues, decoded once into an AudioContext made once the first picture is up
// (suspended: it costs the start time it need not wait for); none plays before the player's first
// click or key. They come in one file after the first frame (main.js).
import {downloadBytes} from './download.js';
import {files} from './files.js';
import {expose, log} from './probe.js';

let audio = null;
let firstInput = false;
const cueBytes = {};
const cueBuffers = {};
let playing = null;
let waitingCue = null;
let cueNames = null;    // the cues' names, once their file came
const cueFiles = {};    // each cue's WAV bytes, as the file brought them

// The cues travel in one file (web/make_site.py, pack_cue), each sample as its difference from
// what the samples before it foretell: undone here exactly, so what the browser decodes is the
// WAV files' own bytes.
export function unpackCues(buffer) {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  const text = new TextDecoder();
  const out = {};
  let at = 0;
  const word = () => { const v = view.getUint32(at, true); at += 4; return v; };
  const take = (n) => { const part = bytes.subarray(at, at + n); at += n; return part; };
  while (at < bytes.length) {
    const name = text.decode(take(bytes[at++]));
    const order = bytes[at++], channels = bytes[at++];
    const head = take(word());
    const count = word();
    const low = take(count), high = take(count);
    const tail = take(word());
    const wav = new Uint8Array(head.length + 2 * count + tail.length);
    wav.set(head);
    const samples = new Int16Array(count);  // wraps as the 16-bit differences were taken
    for (let i = 0; i < count; ++i) {
      const a = i >= channels ? samples[i - channels] : 0;
      const b = i >= 2 * channels ? samples[i - 2 * channels] : 0;
      const c = i >= 3 * channels ? samples[i - 3 * channels] : 0;
      const guess = order === 1 ? a : order === 2 ? 2 * a - b : order === 3 ? 3 * a - 3 * b + c : 0;
      samples[i] = guess + (low[i] | (high[i] << 8));
    }
    const pcm = new DataView(wav.buffer, head.length, 2 * count);
    for (let i = 0; i < count; ++i) pcm.setInt16(2 * i, samples[i], true);
    wav.set(tail, head.length + 2 * count);
    out[name] = wav.buffer;
  }
  return out;
}
// The bytes each cue was decoded from, for the tests to hold against the desktop's files.
expose('cueFiles', () => cueNames && Object.fromEntries(cueNames.map((name) => [name,
  Array.from(new Uint8Array(cueFiles[name]), (b) => b.toString(16).padStart(2, '0')).join('')])));

function makeAudio() {
  if (audio) return;
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return;
  try { audio = new Context(); } catch (_) { return; }
  for (const name of cueNames || []) decodeCue(name);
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

// Fetched once the game's first picture is up and what play needs has come (main.js): the first
// cue is needed only after a click. Resolves once the file came (or could not).
export function fetchCues() {
  // Made now, suspended until the player's first click or key: decoding works meanwhile, and the
  // sound of that very click plays (at once, or as soon as its decode ends).
  makeAudio();
  // With the downloads' stall limit: the game plays on, silent, when they do not come.
  return downloadBytes(files['cues.bin'])
    .then((buffer) => {
      const unpacked = unpackCues(buffer);
      cueNames = Object.keys(unpacked);
      for (const name of cueNames) {
        cueFiles[name] = unpacked[name];
        cueBytes[name] = unpacked[name];
        decodeCue(name);
      }
    }).catch(() => {});
}

export function playSound(name) {
  if (!firstInput || !audio) return;
  const buffer = cueBuffers[name];
  waitingCue = null;
  if (!buffer) {
    // Its file has not come, or it is still being decoded: it starts when it is ready, unless a
    // newer cue is asked for first.
    if (cueNames === null || cueNames.includes(name)) waitingCue = name;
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
