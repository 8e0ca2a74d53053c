// The page around the game: it keeps one game per browser, brings the saved files out of
// IndexedDB, starts the module, queues the player's clicks, touches and keys for it, shows the
// boxes and dialogs it asks for, plays its cues and draws what it paints. Every rule of the game
// is in the module; nothing here decides anything about play.
'use strict';
(() => {
  const files = JSON.parse(document.getElementById('volkarin-files').textContent);
  const query = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const screen2d = canvas.getContext('2d', {alpha: false});
  const stage = $('stage');
  const GAME_W = 544, GAME_H = 450;

  // ---- What tests and the benchmark read (window.volkarin) --------------------------------
  let resolveReady;
  const api = {
    ready: new Promise((resolve) => { resolveReady = resolve; }),
    audioLog: [],
    paintLog: [],
    inputLog: [],
    lastContestPage: null,
    idle: () => new Promise((resolve) => { idleWaiters.push(resolve); checkIdle(); }),
    boxes: () => openBox,
  };
  window.volkarin = api;
  const idleWaiters = [];
  const keep = (log, entry) => { log.push(entry); if (log.length > 1000) log.splice(0, log.length - 1000); };

  // ---- The queue the game takes its input from ------------------------------------------------
  const queue = [];
  let wake = null;            // resolves the game's wait, when it waits
  let waitingIn = 0;          // 1 the message loop, 2 a box or dialog, 0 running
  let started = false;
  function push(event) {
    if (!started) return;     // nothing is kept for a game that does not run yet
    if (event.type === 5 && queue.some((e) => e.type === 5)) return;  // one tick is enough
    queue.push(event);
    if (wake) { const w = wake; wake = null; w(); }
  }
  function checkIdle() {
    if (waitingIn !== 1 || queue.some((e) => e.type !== 5)) return;
    while (idleWaiters.length) idleWaiters.shift()();
  }

  // ---- The screen: whole-number scales where they fit, never smoothed -------------------------
  let cssScale = 1;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const width = window.innerWidth * dpr, height = window.innerHeight * dpr;
    // The rule is the module's (web/screen_fit.h); until it runs the stage is not shown scaled.
    const device = module ? module._volkarin_scale(width, height) : dpr;
    cssScale = device / dpr;
    // The canvas's corner on a whole device pixel, so every game pixel is the same square.
    const left = Math.floor((width - GAME_W * device) / 2) / dpr;
    const top = Math.floor((height - GAME_H * device) / 2) / dpr;
    stage.style.transform = `translate(${left}px, ${top}px) scale(${cssScale})`;
    const ui = Math.min(2, Math.max(1, cssScale));
    for (const d of document.querySelectorAll('dialog')) d.style.setProperty('--ui', ui);
    layoutAbout();
  }
  window.addEventListener('resize', layout);

  // ---- Input: mouse, finger and pen on the canvas; a tap is a click ---------------------------
  let firstInput = false;
  function gamePoint(e) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor((e.clientX - r.left) * GAME_W / r.width), Math.floor((e.clientY - r.top) * GAME_H / r.height)];
  }
  let pressed = null;
  canvas.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    unlockAudio();
    stage.focus({preventScroll: true});
    keep(api.inputLog, {type: 'pointerdown', at: performance.now()});
    if (pressed !== null) return;
    pressed = e.pointerId;
    try { canvas.setPointerCapture(e.pointerId); } catch (_) { /* a finished pointer */ }
    const [x, y] = gamePoint(e);
    push({type: 1, a: x, b: y, c: e.button === 1 ? 1 : e.button === 2 ? 2 : 0});
  });
  const release = (e, cancelled) => {
    if (e.pointerId !== pressed) return;
    e.preventDefault();
    unlockAudio();
    pressed = null;
    keep(api.inputLog, {type: 'pointerup', at: performance.now()});
    const [x, y] = cancelled ? [-1, -1] : gamePoint(e);
    push({type: 2, a: x, b: y, c: e.button === 1 ? 1 : e.button === 2 ? 2 : 0});
  };
  canvas.addEventListener('pointerup', (e) => release(e, false));
  canvas.addEventListener('pointercancel', (e) => release(e, true));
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
      if (!e.repeat) keyEvent(e, {type: 3, a: 7});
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
        // An input method that still takes the key reports "Process": the key's place tells
        // which letter it is.
        if (text === null && (e.key === 'Process' || e.key === 'Unidentified' || e.isComposing)) text = codeLetters(e.code);
        if (text === null) return;
        event = {type: 3, a: 1, b: text.codePointAt(0)};
      }
    }
    e.preventDefault();
    unlockAudio();
    if (!e.repeat) keyEvent(e, event);
  });
  function keyEvent(e, event) {
    keep(api.inputLog, {type: 'key', at: performance.now()});
    push(event);
  }
  // Text an input method still commits on the game screen goes to the game as typed kana.
  document.addEventListener('compositionend', (e) => {
    if (document.querySelector('dialog[open]') || !e.data) return;
    push({type: 4, text: e.data});
  });

  // ---- Sound: the eight cues, decoded once; none before the player's first click or key ------
  let audio = null;
  const cueBytes = {};
  const cueBuffers = {};
  let playing = null;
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
  function unlockAudio() {
    firstInput = true;
    makeAudio();
    if (!audio || audio.state === 'running') return;
    // Inside the player's own event: the browser lets the sound start from here on.
    audio.resume();
    const silence = audio.createBuffer(1, 1, 22050);
    const source = audio.createBufferSource();
    source.buffer = silence;
    source.connect(audio.destination);
    source.start(0);
  }
  // Made now, suspended until the player's first click or key: decoding works meanwhile, and
  // the sound of that very click plays (at once, or as soon as its decode ends).
  makeAudio();
  // Fetched once the module's own downloads are under way (they come first: the first frame
  // needs them, the first cue only after a click).
  function fetchCues() {
    for (const name of cueNames) {
      fetch(files[name]).then((r) => r.arrayBuffer()).then((bytes) => { cueBytes[name] = bytes; decodeCue(name); })
        .catch(() => {});
    }
  }
  let waitingCue = null;
  function playSound(name) {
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
    keep(api.audioLog, {name, at: performance.now()});
  }

  // ---- Boxes and dialogs ---------------------------------------------------------------
  let openBox = null;         // what boxes() reports
  let boxQuestion = false;
  const dialogs = {box: $('box'), settings: $('settings'), about: $('about'), name: $('name')};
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
  function answer(value) { push({type: 6, a: value}); }
  function openMessage(text, question) {
    // A tab opened for a page the game then refused (no name, say) closes at once, so the
    // player is back at the game where the box explains why.
    closeUnusedTab();
    boxQuestion = question;
    $('box-text').textContent = text;
    const buttons = $('box-buttons');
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
  const boxStack = [];
  function closeMessage() {
    hide(dialogs.box);
    openBox = boxStack.pop() || null;
  }
  function openSettings(soundOn, level, allowed) {
    $(soundOn ? 'sound-on' : 'sound-off').checked = true;
    $(level === 1 ? 'level-adults' : 'level-kids').checked = true;
    $('level-group').disabled = !allowed;
    $('level-legend').textContent = allowed ? '難易度' : 'ゲーム中は難易度変更不可';
    $('clear-kids').disabled = !allowed;
    $('clear-adults').disabled = !allowed;
    openBox = {kind: 'settings', text: '', buttons: ['こどもハイスコア消去', '大人ハイスコア消去', '設定終了']};
    show(dialogs.settings);
    $('sound-on').checked ? $('sound-on').focus() : $('sound-off').focus();
  }
  $('sound-on').addEventListener('change', () => push({type: 7, a: 1, b: 1}));
  $('sound-off').addEventListener('change', () => push({type: 7, a: 1, b: 0}));
  $('level-kids').addEventListener('change', () => push({type: 7, a: 2, b: 0}));
  $('level-adults').addEventListener('change', () => push({type: 7, a: 2, b: 1}));
  $('clear-kids').addEventListener('click', () => push({type: 7, a: 3, b: 0}));
  $('clear-adults').addEventListener('click', () => push({type: 7, a: 3, b: 1}));
  $('settings-return').addEventListener('click', () => push({type: 7, a: 4}));

  function openAbout(image) {
    $('about-picture').getContext('2d').putImageData(image, 0, 0);
    openBox = {kind: 'about', text: 'Ver 1.05', buttons: ['RETURN']};
    show(dialogs.about);
    layoutAbout();
    $('about-return').focus();
  }
  function layoutAbout() {
    const k = Math.max(1, Math.floor(Math.min(2.5 * Math.max(1, cssScale), window.innerHeight * 0.9 / 223)));
    dialogs.about.style.setProperty('--about', k);
    dialogs.about.style.width = `${127 * k}px`;
    dialogs.about.style.height = `${223 * k}px`;
  }
  $('about-return').addEventListener('click', () => push({type: 7, a: 4}));
  $('about-link').addEventListener('click', (e) => {
    e.preventDefault();
    openTabNow();  // within the player's click: a tab opened later would be refused
    push({type: 7, a: 5});
  });

  // The name: at most 10 bytes of CP932, measured by the game's own converter as it is typed.
  const nameInput = $('name-input');
  let composing = false;
  function fitName() {
    if (!module) return;
    let text = nameInput.value;
    let pos = nameInput.selectionStart ?? text.length;
    const fits = (t) => cp932Length(t) <= 10;
    // What was just typed stands before the cursor: it loses characters from its end until
    // the name fits, so a key typed at the limit changes nothing.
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
  // The export is called straight: the game is inside its own wait, and a call that went
  // through the runtime's ccall would come back as a promise.
  function cp932Length(text) {
    const size = module.lengthBytesUTF8(text) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(text, at, size);
    const length = module._volkarin_cp932_length(at);
    module._free(at);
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
  $('name-ok').addEventListener('click', nameOk);
  $('name-cancel').addEventListener('click', () => push({type: 7, a: 7}));
  function openName() {
    openBox = {kind: 'name', text: '', buttons: ['CANCEL', 'OK']};
    show(dialogs.name);
    nameInput.focus();
    nameInput.select();  // the name typed last time, selected: typing replaces it
  }
  function closeDialog() {
    for (const name of ['settings', 'about', 'name']) hide(dialogs[name]);
    openBox = null;
    stage.focus({preventScroll: true});
  }

  // ---- Pages in a new tab: the contest page and the home page ---------------------------------
  let pendingTab = null;
  function openTabNow() {
    if (pendingTab && !pendingTab.closed) return;
    try { pendingTab = window.open('', '_blank'); } catch (_) { pendingTab = null; }
  }
  function showInTab(url) {
    let tab = pendingTab;
    pendingTab = null;
    if (tab && !tab.closed) {
      tab.location.href = url;
      return true;
    }
    tab = window.open(url, '_blank');
    return !!tab;
  }
  function closeUnusedTab() {
    if (pendingTab && !pendingTab.closed) pendingTab.close();
    pendingTab = null;
  }
  function openPage(bytes) {
    api.lastContestPage = bytes;
    const url = URL.createObjectURL(new Blob([bytes], {type: 'text/html; charset=Shift_JIS'}));
    setTimeout(() => URL.revokeObjectURL(url), 120000);
    return showInTab(url);
  }

  // ---- The overlay: key cursor, letters waiting, how the ended word is written ----------------
  const cursor = $('cursor'), pending = $('pending'), writing = $('writing');
  function overlay(ring, pendingText, writingText, centre) {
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

  // ---- Storage: IndexedDB, one record per file, each write complete before the game goes on ---
  let db = null;
  let storageUsable = false;
  const STORE = 'files';
  function openDatabase() {
    return new Promise((resolve) => {
      let request;
      try { request = indexedDB.open('volkarin', 1); } catch (_) { resolve(null); return; }
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    });
  }
  function transaction(mode, durability = 'strict') {
    // 'strict': the browser reports the write complete only once it is on disk.
    return db.transaction(STORE, mode, {durability});
  }
  function readAll() {
    return new Promise((resolve) => {
      const out = {};
      let t;
      try { t = transaction('readonly'); } catch (_) { resolve(null); return; }
      const request = t.objectStore(STORE).openCursor();
      request.onsuccess = () => {
        const c = request.result;
        if (!c) return;
        out[c.key] = c.value;
        c.continue();
      };
      t.oncomplete = () => resolve(out);
      t.onerror = t.onabort = () => resolve(null);
    });
  }
  function storeFile(name, bytes, durability = 'strict') {
    return new Promise((resolve) => {
      if (!db) { resolve(false); return; }
      let t;
      try {
        t = transaction('readwrite', durability);
        t.objectStore(STORE).put(bytes.buffer.byteLength === bytes.length ? bytes.buffer : bytes.slice().buffer, name);
      } catch (_) { resolve(false); return; }
      t.oncomplete = () => resolve(true);
      t.onerror = t.onabort = () => resolve(false);
    });
  }
  // Bytes as the game reads a file: anything else stored under a name is as a file that
  // cannot be read.
  function asBytes(value) {
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
    return null;
  }
  async function openStorage() {
    db = await openDatabase();
    if (!db) return {};
    const saved = await readAll();
    if (saved === null) return {};
    // A write the browser refuses (a full disk, a private window that keeps nothing) shows
    // here, before the game counts on it.
    // Only whether writes are taken at all: the probe keeps nothing, so it does not wait for the
    // disk's flush (every save of the game does).
    storageUsable = await storeFile('.probe', new Uint8Array([1]), 'relaxed');
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
    return saved;
  }

  // ---- One game per browser --------------------------------------------------------------
  const LOCK = 'volkarin-game';
  let releaseLock = () => {};
  function holdWebLock() {
    return new Promise((resolve) => {
      navigator.locks.request(LOCK, {ifAvailable: true}, (lock) => {
        if (!lock) { resolve(false); return undefined; }
        resolve(true);
        // Held until the game ends or the tab goes.
        return new Promise((done) => { releaseLock = done; });
      }).catch(() => resolve(true));
    });
  }
  // A page that is not a secure context (plain http on a school's address) has no Web Locks:
  // the tabs ask each other over a BroadcastChannel, and a lease in localStorage settles two
  // tabs that start at the same moment.
  function holdLease() {
    const me = `${Date.now()}-${Math.random()}`;
    const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(LOCK) : null;
    const readLease = () => { try { return JSON.parse(localStorage.getItem(LOCK) || 'null'); } catch (_) { return null; } };
    const writeLease = () => { try { localStorage.setItem(LOCK, JSON.stringify({id: me, at: Date.now()})); } catch (_) { /* no storage */ } };
    let holding = false;
    return new Promise((resolve) => {
      let answered = false;
      if (channel) {
        channel.onmessage = (e) => {
          if (e.data && e.data.ask && holding) channel.postMessage({held: true});
          if (e.data && e.data.held) answered = true;
        };
        channel.postMessage({ask: true});
      }
      setTimeout(() => {
        if (answered) { resolve(false); return; }
        const lease = readLease();
        // A lease renewed within the last seconds belongs to a tab that lives (but did not
        // answer: a frozen background tab) or to one starting now.
        if (lease && lease.id !== me && Date.now() - lease.at < 4000) { resolve(false); return; }
        writeLease();
        setTimeout(() => {
          const now = readLease();
          if (answered || (now && now.id !== me)) { resolve(false); return; }
          holding = true;
          const beat = setInterval(writeLease, 1000);
          const drop = () => {
            clearInterval(beat);
            holding = false;
            const lease2 = readLease();
            if (lease2 && lease2.id === me) { try { localStorage.removeItem(LOCK); } catch (_) { /* gone */ } }
          };
          window.addEventListener('pagehide', drop);
          releaseLock = drop;
          resolve(true);
        }, 150);
      }, 300);
    });
  }

  // ---- The contest server the page posts to ---------------------------------------------
  // null: the network is gone (the page itself may come from the service worker's cache).
  async function contestServer() {
    try {
      const r = await fetch('contest-server.txt', {cache: 'no-store'});
      if (!r.ok) return '';
      return (await r.text()).split(/\r?\n/)[0].trim();
    } catch (_) {
      return null;
    }
  }

  // ---- The module ------------------------------------------------------------------------
  let module = null;
  let ticker = null;
  const ticks = query.get('ticks') !== '0';
  const page = {
    takeEvent: () => queue.shift() || null,
    waitEvent(place, timeout) {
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
    },
    paint(image, x, y) {
      screen2d.putImageData(image, x, y);
      keep(api.paintLog, {x, y, w: image.width, h: image.height, at: performance.now()});
    },
    openBox: openMessage,
    closeBox: closeMessage,
    openSettings,
    openAbout,
    openName,
    closeDialog,
    playSound,
    openPage,
    openSiteFile: (name) => (files[name] ? showInTab(files[name]) : false),
    today() {
      const fixed = /^(\d{4})-(\d{2})-(\d{2})$/.exec(query.get('today') || '');
      if (fixed) return Number(fixed[1]) * 10000 + Number(fixed[2]) * 100 + Number(fixed[3]);
      const d = new Date();
      return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
    },
    seconds() {
      const seed = query.get('seed');
      return seed !== null && /^\d+$/.test(seed) ? Number(seed) : Math.floor(Date.now() / 1000);
    },
    // One tick at a time, when the game's next tick that changes something is due (never
    // with a negative delay): the figure at rest changes every 0.8 s, and the module need not
    // wake ten times a second to count.
    timer(delay) {
      if (ticker !== null) clearTimeout(ticker);
      ticker = delay >= 0 && ticks ? setTimeout(() => { ticker = null; push({type: 5}); }, delay) : null;
    },
    overlay,
    storeFile,
    storageUsable: () => storageUsable,
    contestServer,
    ended() {
      page.timer(-1);
      started = false;
      releaseLock();
      stage.hidden = true;
      showNotice('VOLKARIN を終了しました。', true);
    },
    error(what) { showNotice(`VOLKARIN: ${what}`, true); },
  };
  globalThis.volkarinPage = page;

  function showNotice(text, again) {
    $('notice').textContent = text;
    $('notice').hidden = false;
    $('again').hidden = !again;
  }
  $('again').addEventListener('click', () => location.reload());

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = reject;
      document.head.appendChild(s);
    });
  }

  // The module's code and file system are fetched from the first moment, beside the lock and
  // the saved files: the code compiles while it streams in (the server sends application/wasm),
  // and nothing waits for another download.
  const compiling = (() => {
    const url = files['game.wasm'];
    const whole = () => fetch(url).then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
    if (!WebAssembly.compileStreaming) return whole();
    // A server that sends the module under another type: compiled from its bytes instead.
    return WebAssembly.compileStreaming(fetch(url)).catch(whole);
  })();
  compiling.catch(() => {});
  const gameData = fetch(files['game.data']).then((r) => {
    if (!r.ok) throw new Error(`game.data: ${r.status}`);
    return r.arrayBuffer();
  });
  gameData.catch(() => {});
  const gameScript = loadScript(files['game.js']);
  gameScript.catch(() => {});
  gameData.then(fetchCues, fetchCues);

  async function start() {
    layout();
    stage.focus({preventScroll: true});
    const held = navigator.locks && navigator.locks.request ? await holdWebLock() : await holdLease();
    if (!held) {
      stage.hidden = true;
      showNotice('VOLKARIN はほかのタブで開いています。', false);
      return;
    }
    const saved = await openStorage();
    await gameScript;
    const data = await gameData;
    started = true;
    module = await window.VolkarinModule({
      locateFile: (name) => files[name] || name,
      instantiateWasm(imports, receive) {
        compiling.then((compiled) => WebAssembly.instantiate(compiled, imports))
          .then((instance) => receive(instance))
          .catch((e) => page.error(String(e)));
        return {};
      },
      // The file system's bytes, already here.
      getPreloadedPackage: () => data,
      preRun: [(m) => {
        module = m;
        m.FS.mkdir('/save');
        for (const [name, value] of Object.entries(saved)) {
          const bytes = asBytes(value);
          if (bytes && /^[A-Za-z0-9_.-]+$/.test(name) && name !== '.probe' && bytes.length <= 65536) {
            m.FS.writeFile(`/save/${name}`, bytes);
          }
        }
        layout();  // before the first frame is drawn
      }],
    });
    layout();
    // Kept for playing offline once the game is up: the worker's download of the build's files
    // never delays the first game (and needs a secure context; plain http does without).
    api.ready.then(() => {
      if (navigator.serviceWorker && window.isSecureContext) navigator.serviceWorker.register('sw.js').catch(() => {});
    });
  }
  start();
})();
