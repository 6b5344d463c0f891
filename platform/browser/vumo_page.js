// The page's side of the browser front end, run before the program (Emscripten's pre-js):
// the canvas (the 320 x 200 picture at 4:3, which the program scales onto its pixels, drawn
// as the program goes to sleep after the retrace that changed it; full screen on Alt+Enter or
// a double click), the program's sleeps and what wakes it early (a key, an audio callback
// that finds its ring short), the keys (by their physical position, KeyboardEvent.code, kept
// from the page), the audio context started by the first key, the persistent storage of the
// settings file, the hidden page, and the replay of a recording for tests (the address's
// ?replay=<file>&shots=<ms>,<ms>...).
// Depends on: index.html (#screen, #canvas, #console, #hint), browser_host.cpp (its EM_JS
// calls, its picture and audio exports, its folders). Owns: Module.vumo, the page's state.
'use strict';

(function () {
  const kWidth = 320, kHeight = 200;            // the picture
  const kAspectHeight = 240;                    // shown 4:3: 320 x 240
  const kInputDown = 1, kInputUp = 2, kInputReleaseAll = 3;  // as browser_host.cpp
  const kAudioFrames = 512;                     // samples of one audio callback, 10.7 ms
  const kAudioRate = 48000;                     // the mixer's rate
  const kStoreDir = '/store', kReplayPath = '/replay.rec';  // as browser_host.h
  const kHintMs = 8000;                         // the hint on the keys goes after this long

  const screen = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const text = document.getElementById('console');
  const hint = document.getElementById('hint');
  // The canvas's pixels go to the compositor straight from its offscreen side, which needs no
  // animation frame of the page, where the browser has one.
  const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
  const ctx = surface.getContext('2d', {alpha: false});

  const V = {
    keymap: new Map(),      // KeyboardEvent.code -> PC key code, from the program
    queue: [],              // inputs for the machine's next Poll
    swallowed: new Set(),   // codes whose release is the page's (Alt+Enter's Enter)
    keyEvents: 0,           // key changes handed to the machine
    hidden: document.hidden,
    audio: null,            // {context, node} once the first key started it
    image: null,            // the canvas's pixels in the program's memory: {width, height, ptr, data}
    started: false,         // the program has handed over its first picture
    pending: false,         // a picture waits to be drawn at the program's next sleep
    redraw: false,          // the canvas lost its picture (a new size)
    machineMs: 0,           // machine time of the last picture
    pictureAt: 0,           // performance.now() when the program handed it over
    frames: 0,              // pictures drawn on the canvas
    ctx,                    // the canvas's drawing context (the tests read the picture back)
    waker: null,            // wakes the sleeping program: waker(true) before its time
    timer: 0,               // the timeout that ends its sleep
    firstPicture: 0,        // performance.now() of the first picture that is not all black
    rect: {x: 0, y: 0, w: 1, h: 1},  // where the picture lies on the canvas, in its pixels (all of it)
    shots: {},              // replay: machine time in ms -> RGBA bytes of the picture then
    shotCount: 0,
    saves: 0,               // persistent storage saves finished
    saving: false,
    saveAgain: false,
    done: false,            // the program has ended
  };
  Module.vumo = V;

  // --- Calls from the program ---------------------------------------------------------

  V.keyName = (code, key) => V.keymap.set(code, key);

  V.videoMode = graphics => {
    screen.style.display = graphics ? '' : 'none';
    text.style.display = graphics ? 'none' : '';
  };

  V.frame = ms => {
    V.started = true;
    V.machineMs = ms;
    V.pictureAt = performance.now();
    V.pending = true;
  };

  // The program sleeps for ms at most, after the picture it handed over is drawn; wake
  // ends the sleep, wake(true) when the page ends it before its time.
  V.sleep = (ms, wake) => {
    if (V.pending) draw();
    V.waker = wake;
    V.timer = setTimeout(() => V.wake(false), Math.ceil(ms));
  };
  V.wake = early => {
    const wake = V.waker;
    if (!wake) return;
    V.waker = null;
    clearTimeout(V.timer);
    wake(early);
  };

  V.takeInput = () => (V.queue.length ? V.queue.shift() : 0);

  V.shot = (ms, ptr) => {
    // Through a canvas and back, as the picture reaches the player.
    const c = document.createElement('canvas');
    c.width = kWidth;
    c.height = kHeight;
    const cc = c.getContext('2d', {alpha: false});
    cc.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, kWidth * kHeight * 4).slice(), kWidth, kHeight), 0, 0);
    V.shots[ms] = cc.getImageData(0, 0, kWidth, kHeight).data;
    V.shotCount++;
  };

  V.saveStore = () => {
    // One save at a time; a change during a save is saved after it.
    if (V.saving) {
      V.saveAgain = true;
      return;
    }
    V.saving = true;
    FS.syncfs(false, err => {
      V.saving = false;
      if (err) console.warn('vumo: the settings were not saved: ' + err);
      else V.saves++;
      if (V.saveAgain) {
        V.saveAgain = false;
        V.saveStore();
      }
    });
  };

  V.ended = () => {
    V.done = true;
    if (V.audio) V.audio.context.close();
    V.videoMode(0);
  };

  // The canvas is the picture: as large as fits the screen at 4:3, centred, in device pixels.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const sw = Math.max(1, Math.round(screen.clientWidth * dpr));
    const sh = Math.max(1, Math.round(screen.clientHeight * dpr));
    let w = sw, h = Math.round(sw * kAspectHeight / kWidth);
    if (h > sh) {
      h = sh;
      w = Math.round(sh * kWidth / kAspectHeight);
    }
    if (surface.width !== w || surface.height !== h) {
      surface.width = w;
      surface.height = h;
    }
    canvas.style.left = `${Math.floor((sw - w) / 2) / dpr}px`;
    canvas.style.top = `${Math.floor((sh - h) / 2) / dpr}px`;
    canvas.style.width = `${w / dpr}px`;
    canvas.style.height = `${h / dpr}px`;
    V.rect = {x: 0, y: 0, w, h};
    V.redraw = true;
    if (V.started) draw();
  }

  // The latest picture, when it changed: the program scales it with sharp, even pixels
  // (whole factors with nearest-neighbour, then a linear fit) onto the canvas's pixels, and
  // the rows that changed go onto the canvas.
  function draw() {
    V.pending = false;
    if (V.done) return;
    const w = surface.width, h = surface.height;
    if (!V.image || V.image.width !== w || V.image.height !== h) {
      const ptr = Module._vumo_picture_size(w, h);
      if (!ptr) return;
      V.image = {width: w, height: h, ptr, data: null};
      V.redraw = true;
    }
    // Memory that grew leaves the old view empty.
    if (!V.image.data || V.image.data.data.buffer !== HEAPU8.buffer) {
      V.image.data = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, V.image.ptr, w * h * 4), w, h);
    }
    const rows = Module._vumo_picture(V.redraw ? 1 : 0);
    V.redraw = false;
    if (!rows) return;
    const y0 = rows >>> 16, y1 = rows & 0xffff;
    ctx.putImageData(V.image.data, 0, 0, 0, y0, w, y1 - y0);
    V.frames++;
    if (!V.firstPicture && lit(V.image.data.data)) V.firstPicture = performance.now();
  }

  // True when the RGBA pixels hold anything but black.
  function lit(d) {
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) return true;
    return false;
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
  }

  // The hint fades, then leaves the page (nothing over the canvas to composite).
  hint.addEventListener('transitionend', () => hint.remove());
  setTimeout(() => { hint.style.opacity = 0; }, kHintMs);
  new ResizeObserver(layout).observe(screen);
  screen.addEventListener('dblclick', toggleFullscreen);
  layout();

  // --- The sound ------------------------------------------------------------------------

  function startAudio() {
    if (V.audio !== null) return;
    V.audio = false;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      const context = new Context({sampleRate: kAudioRate, latencyHint: 'interactive'});
      const node = context.createScriptProcessor(kAudioFrames, 0, 1);
      Module._vumo_audio_start(node.bufferSize);
      node.onaudioprocess = e => {
        const out = e.outputBuffer.getChannelData(0);
        // A ring that holds too little for this callback: the machine catches up first.
        if (Module._vumo_audio_short(out.length)) V.wake(true);
        const ptr = V.done ? 0 : Module._vumo_audio_render(out.length);
        if (!ptr) {
          out.fill(0);
          return;
        }
        const samples = HEAP16.subarray(ptr >> 1, (ptr >> 1) + out.length);
        for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
      };
      node.connect(context.destination);
      context.resume();
      V.audio = {context, node};
    } catch (err) {
      console.warn('vumo: no sound: ' + err);
    }
  }

  // The audio so far (for tests): callbacks, underruns, cut-backs, dropped samples, peak.
  V.audioStats = () => {
    const at = i => Module._vumo_audio_stat(i);
    return {callbacks: at(0), underruns: at(1), cutBacks: at(2), dropped: at(3), peak: at(4)};
  };

  // --- The keys -------------------------------------------------------------------------

  function key(e, down) {
    const k = V.keymap.get(e.code);
    if (k === undefined) return;  // no PC key: the page's
    // A PC key never scrolls, steers or searches the page.
    e.preventDefault();
    if (down) {
      startAudio();
      hint.style.opacity = 0;
    }
    if (down && e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      // Alt+Enter is the page's: full screen, and the game never sees this Enter.
      V.swallowed.add(e.code);
      toggleFullscreen();
      return;
    }
    if (!down && V.swallowed.delete(e.code)) return;
    if (e.repeat) return;  // the keyboard makes its own typematic repeat
    V.queue.push((down ? kInputDown : kInputUp) << 16 | k);
    V.keyEvents++;
    V.wake(true);
  }

  function releaseAll() {
    V.swallowed.clear();
    V.queue.push(kInputReleaseAll << 16);
    V.wake(true);
  }

  window.addEventListener('keydown', e => key(e, true), true);
  window.addEventListener('keyup', e => key(e, false), true);
  window.addEventListener('blur', releaseAll);
  document.addEventListener('visibilitychange', () => {
    V.hidden = document.hidden;
    if (V.hidden) releaseAll();
    else V.wake(true);
    if (V.audio) {
      if (V.hidden) V.audio.context.suspend();
      else V.audio.context.resume();
    }
  });

  // --- Before the program starts: its files and settings ----------------------------------

  Module.print = line => {
    text.textContent += line + '\n';
  };
  Module.printErr = line => console.warn(line);

  function replayAddress(params) {
    // Only a file of this page's own site is replayed.
    const name = params.get('replay');
    if (!name) return null;
    const url = new URL(name, location.href);
    return url.origin === location.origin ? url.href : null;
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    const params = new URLSearchParams(location.search);
    FS.mkdir(kStoreDir);
    FS.mount(IDBFS, {}, kStoreDir);
    addRunDependency('vumo-store');
    FS.syncfs(true, err => {
      if (err) console.warn('vumo: no saved settings: ' + err);
      removeRunDependency('vumo-store');
    });
    const replay = replayAddress(params);
    if (replay) {
      addRunDependency('vumo-replay');
      fetch(replay).then(r => {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(bytes => {
        FS.writeFile(kReplayPath, new Uint8Array(bytes));
        ENV.VUMO_REPLAY = kReplayPath;
        removeRunDependency('vumo-replay');
      }, err => {
        console.warn('vumo: the replay ' + replay + ' could not be read: ' + err);
        removeRunDependency('vumo-replay');
      });
    }
    const shots = params.get('shots');
    if (shots) ENV.VUMO_SHOTS = shots;
  });
  Module.stdin = () => null;  // no terminal: the program reads an end of input
})();
