// The page's side of the browser front end, run before the program (Emscripten's pre-js):
// the canvas (the 320 x 200 picture at 4:3, which the program scales onto its pixels, drawn
// as the program goes to sleep after the retrace that changed it; full screen on Alt+Enter or
// a double click), the touch controls, the program's sleeps and what wakes it early (a key, an audio callback
// that finds its ring short), the keys (by their physical position, KeyboardEvent.code, kept
// from the page), the gamepads, the audio context started by the first key (suspended in the game's silences), the persistent storage of the
// settings file, the hidden page, the run's recording saved (F9) and a recording replayed
// (dropped onto the page, or the address's ?replay=<file>; &shots=<ms>,<ms>... hands tests
// the pictures at those machine times), a sentence in the page when it cannot start, and
// net play's bar in a page built with it.
// Keys with Ctrl or Meta held, F5, F11 and F12 are the browser's (the game uses none).
// Depends on: index.html (#screen, #canvas, #console, #hint, #status, #touch, #net, its script's
// data-wasm, data-worklet and data-net), vumo_audio.js (the sound's AudioWorklet), browser_host.cpp
// (its EM_JS calls, its picture, audio and settings exports, its folders).
// Owns: Module.vumo, the page's state.
'use strict';

(function () {
  const kWidth = 320, kHeight = 200;            // the picture
  const kAspectHeight = 240;                    // shown 4:3: 320 x 240
  const kMaxCanvasWidth = 3840, kMaxCanvasHeight = 2880;  // the largest canvas drawn: a 4K screen's picture
  const kInputDown = 1, kInputUp = 2, kInputReleaseAll = 3, kInputPad = 4, kInputTap = 5;  // as browser_host.cpp
  const kAudioFrames = 512;                     // samples of one audio callback, 10.7 ms
  const kAudioRate = 48000;                     // the mixer's rate
  const kStoreDir = '/store', kReplayPath = '/replay.rec', kRecording = '/run.rec';  // as browser_host.h
  const kDropped = 'vumo-dropped';              // sessionStorage: a recording dropped onto the page
  const kSaveCode = 'F9';                       // saves the run's recording (the game uses no F9)
  const kHintMs = 8000;                         // the hint on the keys goes after this long
  const kWorkletFrames = kAudioFrames;          // samples the worklet asks for at a time
  const kWorkletAhead = 2;                      // queued ahead: 21 ms, as a script processor's two buffers
  // The audio context is suspended after a silence as long as what its worklet and the device
  // may still hold of a sound (its outputLatency), and this margin; one that does not say, kDeviceMs.
  const kPauseMarginMs = 20, kDeviceMs = 100;
  const kBrowserCodes = new Set(['F5', 'F11', 'F12']);  // reload, full screen, developer tools
  const kServe = 'serve the page\'s folder over http (tools/web-serve.sh) and open the address it prints';

  // The addresses of the program and the worklet, with their versions, from the page.
  const script = document.currentScript;
  const wasmAddress = (script && script.dataset.wasm) || 'vumo.wasm';
  const workletAddress = (script && script.dataset.worklet) || 'vumo_audio.js';

  const screen = document.getElementById('screen');
  const canvas = document.getElementById('canvas');
  const text = document.getElementById('console');
  const hint = document.getElementById('hint');
  const status = document.getElementById('status');
  const touch = document.getElementById('touch');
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
    audio: null,            // {context, node, paused} once the first key started it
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
    padTimer: 0,            // the interval that looks at the pads during a long sleep
    firstPicture: 0,        // performance.now() of the first picture that is not all black
    rect: {x: 0, y: 0, w: 1, h: 1},  // where the picture lies on the canvas, in its pixels (all of it)
    shots: {},              // replay: machine time in ms -> RGBA bytes of the picture then
    shotCount: 0,
    saves: 0,               // persistent storage saves finished
    saving: false,
    saveAgain: false,
    done: false,            // the program has ended
    failed: null,           // the sentence the page shows when it cannot start or run
    held: new Set(),        // codes pressed for the game and not yet let go
    audioLag: [],           // the worklet's queue at each request, in samples
    audioStarved: 0,        // samples the worklet played as silence for want of any
    onsets: [],             // the machine's sounds after a silence: {at: performance.now(), resumed}
    heard: [],              // performance.now() as the worklet told it played each (the last 4096)
    replaying: false,       // the program replays a recording: it takes no keys
    saved: null,            // the recording's bytes as last saved
  };
  Module.vumo = V;

  // --- Calls from the program ---------------------------------------------------------

  V.keyName = (code, key) => V.keymap.set(code, key);
  // A touch control's key, by its KeyboardEvent.code name: the program's key profile says.
  V.touchKey = (id, part, code) => {
    const element = document.getElementById(id);
    if (element) element.dataset[part] = code;
  };

  V.videoMode = graphics => {
    screen.hidden = !graphics;
    text.hidden = !!graphics;
  };

  V.frame = ms => {
    V.stillShown = false;
    V.started = true;
    V.machineMs = ms;
    V.pictureAt = performance.now();
    V.pending = true;
  };

  // A picture of the program's own before the machine's (a net game's words while it connects).
  V.still = () => {
    V.stillShown = true;
    V.pending = true;
  };

  // The program sleeps for ms at most, after the picture it handed over is drawn; wake
  // ends the sleep, wake(true) when the page ends it before its time.
  V.sleep = (ms, wake) => {
    if (V.pending) draw();
    pollPads();
    V.waker = wake;
    V.timer = setTimeout(() => V.wake(false), Math.ceil(ms));
    // A long sleep (a still, silent picture) still looks at the pads that were seen.
    if (padsSeen && ms > 2 * kPadPollMs) V.padTimer = setInterval(pollPads, 2 * kPadPollMs);
  };
  V.wake = early => {
    const wake = V.waker;
    if (!wake) return;
    V.waker = null;
    clearTimeout(V.timer);
    clearInterval(V.padTimer);
    V.padTimer = 0;
    wake(early);
  };

  V.takeInput = () => {
    const input = V.queue.length ? V.queue.shift() : 0;
    tellInputs();
    return input;
  };

  // The program looks at a word of its own memory, not at the page, before it takes inputs:
  // it polls at every Halt, thousands of times a second.
  let inputsWord = 0;
  function tellInputs() {
    if (!inputsWord && Module._vumo_inputs_word) inputsWord = Module._vumo_inputs_word() >> 2;
    if (inputsWord) HEAP32[inputsWord] = V.queue.length;
  }
  function queueInput(input) {
    V.queue.push(input);
    tellInputs();
  }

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
    if (V.failed) return;
    // After the closing text, a key or a click plays again.
    const again = document.createElement('button');
    again.id = 'again';
    again.textContent = 'Play again (any key)';
    again.addEventListener('click', playAgain);
    text.after(again);
    document.addEventListener('click', playAgain);
  };

  function playAgain() {
    if (V.net.game) location.replace(addressAlone());  // the net game is over: the game alone
    else location.reload();
  }

  // The page cannot start, or the program stopped: the sentence says what failed and what to
  // do; the first failure is the one shown.
  function fail(sentence) {
    if (V.failed) return;
    V.failed = sentence;
    status.textContent = sentence;
    status.hidden = false;
    screen.hidden = true;
    hint.hidden = true;
    touch.hidden = true;
    document.getElementById('save').hidden = true;
    console.warn('vumo: ' + sentence);
  }
  V.fail = fail;

  // The canvas is the picture: as large as fits the screen at 4:3, centred, in device pixels.
  function layout() {
    document.body.classList.toggle('upright', !touch.hidden && innerHeight > innerWidth);
    const dpr = window.devicePixelRatio || 1;
    const sw = Math.max(1, Math.round(screen.clientWidth * dpr));
    const sh = Math.max(1, Math.round(screen.clientHeight * dpr));
    let w = sw, h = Math.round(sw * kAspectHeight / kWidth);
    if (h > sh) {
      h = sh;
      w = Math.round(sh * kWidth / kAspectHeight);
    }
    // A screen larger than a 4K one's picture gets a canvas of a whole fraction of its pixels,
    // which the browser enlarges by that whole factor with square pixels: still sharp, and
    // 50 pictures a second in reach.
    let k = 1;
    while (w / k > kMaxCanvasWidth || h / k > kMaxCanvasHeight) ++k;
    const cw = Math.max(1, Math.round(w / k)), ch = Math.max(1, Math.round(h / k));
    if (surface.width !== cw || surface.height !== ch) {
      surface.width = cw;
      surface.height = ch;
    }
    canvas.classList.toggle('enlarged', k > 1);
    canvas.style.left = `${Math.floor((sw - w) / 2) / dpr}px`;
    canvas.style.top = `${Math.floor((sh - h) / 2) / dpr}px`;
    canvas.style.width = `${cw * k / dpr}px`;
    canvas.style.height = `${ch * k / dpr}px`;
    V.rect = {x: 0, y: 0, w: cw, h: ch};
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
    if (!V.firstPicture && !V.stillShown && lit(V.image.data.data)) V.firstPicture = performance.now();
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

  // The sound through an AudioWorklet where the page has one (a secure context: https, or
  // this machine's own address), else through a ScriptProcessorNode. Either asks the program
  // for the next samples at the audio device's pace.
  function startAudio() {
    // A context that a browser kept from resuming after a pause gets a key's gesture.
    if (V.audio && !V.audio.paused && !V.hidden && V.audio.context.state === 'suspended') V.audio.context.resume();
    if (V.audio !== null) return;
    V.audio = false;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    let context;
    try {
      context = new Context({sampleRate: kAudioRate, latencyHint: 'interactive'});
    } catch (err) {
      console.warn('vumo: no sound: ' + err);
      return;
    }
    context.resume();
    if (context.audioWorklet && window.AudioWorkletNode) {
      V.audio = {context, node: null, paused: false};
      context.audioWorklet.addModule(workletAddress).then(() => {
        if (V.done) return;
        const node = new AudioWorkletNode(context, 'vumo', {
          numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
          processorOptions: {frames: kWorkletFrames},
        });
        Module._vumo_audio_start(kWorkletFrames, kWorkletAhead);
        // Each request answered with the next samples; once the program says the sound has
        // been silent long enough, the context is suspended until its next sound.
        const quietMs = () => Math.round(kWorkletAhead * kWorkletFrames * 1000 / kAudioRate +
                                         (context.outputLatency > 0 ? 1000 * context.outputLatency : kDeviceMs) + kPauseMarginMs);
        const send = () => {
          const out = new Float32Array(kWorkletFrames);
          fill(out);
          node.port.postMessage(out, [out.buffer]);
          if (!V.audio.paused && !V.done && Module._vumo_audio_pause(quietMs())) {
            V.audio.paused = true;
            context.suspend();
          }
        };
        V.audio.send = send;
        node.port.onmessage = e => {
          if (e.data.onset) {
            V.heard.push(performance.now());
            if (V.heard.length > 4096) V.heard.splice(0, 2048);
            return;
          }
          V.audioLag.push(e.data.queued);
          V.audioStarved = e.data.starved;
          if (V.audioLag.length > 4096) V.audioLag.splice(0, 2048);
          send();
        };
        for (let i = 0; i < kWorkletAhead; ++i) node.port.postMessage(new Float32Array(kWorkletFrames));
        node.connect(context.destination);
        V.audio.node = node;
      }).catch(err => console.warn('vumo: no sound: ' + err));
      return;
    }
    const node = context.createScriptProcessor(kAudioFrames, 0, 1);
    Module._vumo_audio_start(node.bufferSize, 0);
    node.onaudioprocess = e => fill(e.outputBuffer.getChannelData(0));
    node.connect(context.destination);
    V.audio = {context, node};
  }

  // The program's sound starts after a silence; resume: its audio is paused. The worklet
  // drops the paused silence it holds and gets the next samples (the ring's lead-in of
  // silence and the sound) as the program goes to sleep, before the context resumes.
  V.soundStarts = resume => {
    V.onsets.push({at: performance.now(), resumed: !!resume});
    if (V.onsets.length > 4096) V.onsets.splice(0, 2048);
    const a = V.audio;
    if (!resume || !a || !a.paused) return;
    a.paused = false;
    a.node.port.postMessage('flush');
    Promise.resolve().then(() => {
      if (V.done || a.paused) return;
      for (let i = 0; i < kWorkletAhead; ++i) a.send();
      if (!V.hidden) a.context.resume();
    });
  };

  // One callback's samples from the program into out.
  function fill(out) {
    // A ring that holds too little for this callback: the machine catches up first.
    if (Module._vumo_audio_short(out.length)) V.wake(true);
    const ptr = V.done ? 0 : Module._vumo_audio_render(out.length);
    if (!ptr) {
      out.fill(0);
      return;
    }
    const samples = HEAP16.subarray(ptr >> 1, (ptr >> 1) + out.length);
    for (let i = 0; i < out.length; ++i) out[i] = samples[i] / 32768;
  }

  // The audio so far (for tests): callbacks, underruns, cut-backs, dropped samples, peak,
  // the pauses of the audio context in a silence and the sounds that resumed it.
  V.audioStats = () => {
    const at = i => Module._vumo_audio_stat(i);
    return {callbacks: at(0), underruns: at(1), cutBacks: at(2), dropped: at(3), peak: at(4), pauses: at(5), resumes: at(6)};
  };

  // --- The keys -------------------------------------------------------------------------

  // The browser's own keys: reload, zoom, find, print, full screen, its developer tools.
  function browsers(e) {
    return e.ctrlKey || e.metaKey || kBrowserCodes.has(e.code);
  }

  function key(e, down) {
    // Letters typed into the room's field are the field's (a key the game holds still goes up
    // to the game).
    if (e.target === netCode && !V.held.has(e.code)) return;
    if (down) padWatchUntil = 0;  // a keyboard's player: the watch ends at the next sleep
    if (e.code === kSaveCode && !browsers(e)) {
      e.preventDefault();
      if (down && !e.repeat) saveRecording();
      return;
    }
    if (V.done) {
      // The game has ended: a key (not one of the browser's, nor a modifier alone) plays again.
      if (down && !browsers(e) && !/^(Shift|Alt|Control|Meta)/.test(e.code) && !V.failed) playAgain();
      return;
    }
    const k = V.keymap.get(e.code);
    if (k === undefined) return;  // no PC key: the page's
    if (V.replaying) {
      // A replay takes no keys: the recording has them. A key starts the sound.
      e.preventDefault();
      if (down) startAudio();
      return;
    }
    // A key the game holds is let go to it whatever is held meanwhile.
    if (!down && !V.held.has(e.code) && !V.swallowed.has(e.code)) return;
    if (down && !V.held.has(e.code) && browsers(e)) return;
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
    if (down) V.held.add(e.code);
    else V.held.delete(e.code);
    queueInput((down ? kInputDown : kInputUp) << 16 | k);
    V.keyEvents++;
    V.wake(true);
  }

  function releaseAll() {
    V.swallowed.clear();
    V.held.clear();
    padMasks.fill(0);
    touchHeld.clear();
    for (const f of fingers.values()) f.element.classList.remove('pressed');
    fingers.clear();
    queueInput(kInputReleaseAll << 16);
    V.wake(true);
  }

  // --- Recordings -----------------------------------------------------------------------
  // The program records every run as it goes; F9 or the REC button saves it as a file, and a
  // recording dropped onto the page is replayed, in real time with its sound, from a fresh
  // start of the page.
  function saveRecording() {
    let bytes;
    try {
      bytes = FS.readFile(kRecording);
    } catch (e) {
      return;  // a replay records nothing
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], {type: 'text/plain'}));
    a.download = `vumo-${new Date().toISOString().slice(0, 19).replace(/[:T]/g, '-')}.rec`;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    V.saved = bytes;
  }
  document.getElementById('save').addEventListener('click', e => {
    e.stopPropagation();
    saveRecording();
  });
  document.addEventListener('dragover', e => e.preventDefault());
  document.addEventListener('drop', e => {
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file) return;
    file.text().then(text => {
      sessionStorage.setItem(kDropped, text);
      location.href = `${location.pathname}?dropped=1`;
    });
  });

  // --- Touch --------------------------------------------------------------------------
  // Each player's strip holds his up or down key while a finger is on its upper or lower
  // half; the pull-back and the other buttons hold theirs while touched. Many fingers at
  // once; a key is let go when the last finger holding it leaves.
  const fingers = new Map();  // pointerId -> {code, element}
  const touchHeld = new Map();  // code -> fingers holding it

  function touchKey(code, down) {
    const n = (touchHeld.get(code) || 0) + (down ? 1 : -1);
    touchHeld.set(code, Math.max(0, n));
    if (down ? n !== 1 : n !== 0) return;
    const k = V.keymap.get(code);
    if (k === undefined || V.done) return;
    if (down) V.held.add(code);
    else V.held.delete(code);
    queueInput((down ? kInputDown : kInputUp) << 16 | k);
    V.keyEvents++;
    V.wake(true);
  }

  // The code a finger at clientY on element holds.
  function fingerCode(element, clientY) {
    if (!element.classList.contains('strip')) return element.dataset.code;
    const r = element.getBoundingClientRect();
    return clientY < r.top + r.height / 2 ? element.dataset.up : element.dataset.down;
  }

  function fingerTo(id, element, clientY) {
    const was = fingers.get(id);
    const code = element ? fingerCode(element, clientY) : null;
    if (was && was.code === code) return;
    if (was) {
      touchKey(was.code, false);
      was.element.classList.remove('pressed');
      fingers.delete(id);
    }
    if (code) {
      fingers.set(id, {code, element});
      element.classList.add('pressed');
      touchKey(code, true);
    }
  }

  function showTouch() {
    if (!touch.hidden) return;
    touch.hidden = false;
    document.body.classList.add('touch');
    hint.textContent = 'The strips move each paddle, the arrows pull it back; OK chooses in the menus.';
    layout();
  }
  V.showTouch = showTouch;

  // The sides whose controls show: 1 the left player's, 2 the right's (the other is the
  // computer's in this match), 3 both.
  V.sides = sides => {
    for (const id of ['strip1', 'pull1']) document.getElementById(id).hidden = !(sides & 1);
    for (const id of ['strip2', 'pull2']) document.getElementById(id).hidden = !(sides & 2);
  };

  document.addEventListener('pointerdown', e => {
    if (e.pointerType !== 'touch') return;
    startAudio();
    hint.style.opacity = 0;
    showTouch();
    const element = e.target.closest && e.target.closest('[data-code], .strip');
    if (!element || !touch.contains(element)) {
      tapPicture(e);
      return;
    }
    e.preventDefault();
    fingerTo(e.pointerId, element, e.clientY);
  });
  // A tap on the picture: in the menus, the line there is highlighted and chosen. (Not a
  // mouse's click: a double click is full screen.)
  function tapPicture(e) {
    if (V.done || V.replaying || screen.hidden) return;
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) / r.width * kWidth), y = Math.floor((e.clientY - r.top) / r.height * kHeight);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
    queueInput(kInputTap << 16 | y << 8 | x >> 1);
    V.wake(true);
  }
  document.addEventListener('pointermove', e => {
    const f = fingers.get(e.pointerId);
    // A finger that slides along its strip changes between up and down; off it, lets go.
    if (!f) return;
    const r = f.element.getBoundingClientRect();
    const inside = e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom;
    fingerTo(e.pointerId, inside ? f.element : null, e.clientY);
  });
  for (const type of ['pointerup', 'pointercancel']) document.addEventListener(type, e => fingerTo(e.pointerId, null, 0));
  // No long-press menu, no selection.
  document.addEventListener('contextmenu', e => { if (!touch.hidden) e.preventDefault(); });
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches && navigator.maxTouchPoints > 0) showTouch();

  // --- Net play's bar -----------------------------------------------------------------
  // In a page built with net play, a bar above the picture: HOST asks the relay for a room,
  // JOIN gives it a room's code (four letters, typed into the field and shown large), and the
  // relay is the address's relay= (ws:// or wss://), the page's own server by default. A press
  // opens the page again as a net game: the address's net=host, or net=join&code=CODE (WATCH:
  // net=watch&code=CODE, following the room's game), which
  // the program takes as its net settings (the game's menus stay as they are). A net game
  // that ends opens the page alone again (netEnded), why it ended said over the menus.
  const netBar = document.getElementById('net');
  const netCode = document.getElementById('net-code');
  const kRoomLetters = 4;
  const kNotice = 'vumo-net-notice';   // sessionStorage: why the net game ended, for the page alone
  const kNetRecording = 'vumo-net-recording';  // sessionStorage: the net game's recording, for the page alone
  const kPressedAt = 'vumo-net-pressed';  // sessionStorage: when HOST or JOIN was pressed (ms since the epoch)
  V.net = {relay: null, asked: null, code: '', game: null, pressedAt: 0, ended: null, notice: null, recording: null,
           stamps: {}};  // performance.now() of the net game's steps: asked, open, welcome, started

  // The relay's address from the page's address: {address, wrong}, wrong the sentence that
  // says why the one given is not taken ('' when it is).
  function relayAddress(given) {
    const own = `${location.protocol === 'https:' ? 'wss:' : 'ws:'}//${location.host}/`;
    if (!given) return {address: own, wrong: ''};
    let url = null;
    try {
      url = new URL(given);
    } catch (e) {
      url = null;
    }
    const scheme = url && {'ws:': 'ws:', 'wss:': 'wss:', 'http:': 'ws:', 'https:': 'wss:'}[url.protocol];
    if (!scheme || !url.host || url.username || url.password) {
      return {address: own, wrong: `relay= must be a relay's address (wss://host:port), not "${given}": the page's own server is used.`};
    }
    if (location.protocol === 'https:' && scheme === 'ws:') {
      return {address: own, wrong: `relay= must be a wss:// address on a page served over https, not "${given}": the page's own server is used.`};
    }
    url.protocol = scheme;
    return {address: url.href, wrong: ''};
  }

  if (script && script.dataset.net === '1') {
    const relay = relayAddress(new URLSearchParams(location.search).get('relay'));
    V.net.relay = relay.address;
    const shown = document.getElementById('net-relay');
    shown.textContent = shown.title = relay.wrong || `relay: ${relay.address}`;  // the title: all of a long one
    shown.classList.toggle('wrong', !!relay.wrong);
    if (relay.wrong) console.warn('vumo: ' + relay.wrong);
    netCode.addEventListener('input', () => {
      const code = netCode.value.toUpperCase().replace(/[^A-Z]/g, '').slice(0, kRoomLetters);
      if (netCode.value !== code) netCode.value = code;
      V.net.code = code;
      document.getElementById('net-shown').textContent = code.padEnd(kRoomLetters, '-');
    });
    const ask = (id, asked) => document.getElementById(id).addEventListener('click', e => {
      e.stopPropagation();
      e.currentTarget.blur();  // the keys are the game's again
      if (asked !== 'host' && V.net.code.length !== kRoomLetters) {
        netCode.focus();
        return;
      }
      V.net.asked = asked;
      V.net.pressedAt = performance.now();
      sessionStorage.setItem(kPressedAt, String(performance.timeOrigin + V.net.pressedAt));
      const url = new URL(location.href);
      url.searchParams.set('net', asked);
      if (asked !== 'host') url.searchParams.set('code', V.net.code);
      else url.searchParams.delete('code');
      location.assign(url.href);
    });
    ask('net-host', 'host');
    ask('net-join', 'join');
    ask('net-watch', 'watch');
    netBar.hidden = false;
    document.body.classList.add('net');
  }

  // The page's address without its net game: the page alone.
  function addressAlone() {
    const url = new URL(location.href);
    url.searchParams.delete('net');
    url.searchParams.delete('code');
    return url.href;
  }

  // The net game's settings from the page's address ({host: true} or {code}), or null.
  function netGameAsked(params) {
    if (!V.net.relay) return null;
    const how = params.get('net');
    if (how === 'host') return {host: true};
    if (how === 'join' || how === 'watch') return {watch: how === 'watch', code: (params.get('code') || '').slice(0, 16)};
    return null;
  }

  // The relay as the program names it: HOST:PORT (the address's port, or its scheme's).
  function relayHostPort() {
    const url = new URL(V.net.relay);
    return `${url.hostname}:${url.port || (url.protocol === 'wss:' ? 443 : 80)}`;
  }

  // The program's net game is over, not by this side's choice: the page alone, saying why.
  // Its recording goes with it (the page's files go with the page): the page alone has it as
  // V.net.recording and the file /net.rec.
  V.netEnded = why => {
    V.net.ended = why;
    sessionStorage.setItem(kNotice, why);
    try {
      sessionStorage.setItem(kNetRecording, new TextDecoder().decode(FS.readFile(kRecording)));
    } catch (e) {
      // no game began, or its recording is too large for the session's storage
    }
    location.replace(addressAlone());
  };

  // --- The connection to the relay --------------------------------------------------------
  // One WebSocket, binary messages only, what comes kept for the program (page_net.cpp) until
  // it takes it. A text message, one over the program's largest or more than kRelayKept
  // waiting end the connection, named; each change wakes the sleeping program.
  const kRelayKept = 16384;
  const kRelayUnreachable = 1, kRelayWentAway = 2, kRelayText = 3, kRelayOversized = 4, kRelayFlood = 5,
        kRelayClosedHere = 6;  // as page_net.cpp
  const R = {socket: null, state: 0, why: 0, kept: [], keptAt: [], early: [], maxMessage: 0, closing: false, sent: 0, sentBytes: 0};
  V.relay = R;
  function relayGone(why) {
    if (R.state === 2) return;
    R.state = 2;
    R.why = why;
    R.early = [];
    if (R.socket && R.socket.readyState < 2) R.socket.close(1000);
    V.wake(true);
  }
  V.relayOpen = (path, maxMessage) => {
    if (R.socket || !V.net.relay) return false;
    let socket;
    try {
      const base = V.net.relay.endsWith('/') ? V.net.relay : V.net.relay + '/';
      socket = new WebSocket(new URL(path.replace(/^\//, ''), base).href, 'vumo-relay');
    } catch (e) {
      return false;
    }
    socket.binaryType = 'arraybuffer';
    V.net.stamps.asked = performance.now();
    R.socket = socket;
    R.maxMessage = maxMessage;
    socket.onopen = () => {
      if (R.state !== 0) return;
      R.state = 1;
      V.net.stamps.open = performance.now();
      for (const m of R.early) socket.send(m);
      R.early = [];
      V.wake(true);
    };
    socket.onmessage = e => {
      if (R.state !== 1) return;
      if (!(e.data instanceof ArrayBuffer)) return relayGone(kRelayText);
      if (e.data.byteLength > R.maxMessage) return relayGone(kRelayOversized);
      if (R.kept.length >= kRelayKept) return relayGone(kRelayFlood);
      R.kept.push(new Uint8Array(e.data));
      R.keptAt.push(performance.now());
      if (!V.net.stamps.welcome) V.net.stamps.welcome = performance.now();
      V.wake(true);
    };
    socket.onclose = () => relayGone(R.closing ? kRelayClosedHere : R.state === 0 ? kRelayUnreachable : kRelayWentAway);
    return true;
  };
  V.relayState = () => R.state;
  V.relayWhy = () => R.why;
  V.relaySend = bytes => {
    R.sent++;
    R.sentBytes += bytes.length;
    if (R.state === 1) R.socket.send(bytes);
    else if (R.state === 0) R.early.push(bytes);
  };
  V.relayNextSize = () => (R.kept.length ? R.kept[0].length : -1);
  V.relayNextWaited = () => (R.keptAt.length ? performance.now() - R.keptAt[0] : 0);  // ms, since it came
  V.relayNext = ptr => {
    HEAPU8.set(R.kept.shift(), ptr);
    R.keptAt.shift();
  };
  V.relayQueued = () => (R.socket && R.state === 1 ? R.socket.bufferedAmount : 0);
  V.relayClose = drop => {
    if (!R.socket || R.state === 2) return;
    R.closing = true;
    if (drop) {
      R.kept = [];
      R.keptAt = [];
      relayGone(kRelayClosedHere);
    } else {
      R.socket.close(1000);  // what was sent first still goes
    }
  };

  // --- Gamepads ----------------------------------------------------------------------
  // Pads with the browser's standard mapping, looked at as the machine goes to sleep: the
  // first plays the left paddle, the second the right; one pulled out lets go of its
  // controls and a third, waiting, takes its place. The program turns their controls into
  // keys as the window does.
  const kPadPlaces = 2, kPadPollMs = 8;
  const kStickPress = 0.4, kStickRelease = 0.3, kTriggerPress = 0.5, kTriggerRelease = 0.25;
  const kUp = 0, kDown = 1, kAction = 2, kStart = 3, kBack = 4, kYes = 5, kNo = 6;  // PadControl - 1
  const places = [null, null];  // the Gamepad index in each place
  const padMasks = [0, 0];      // the controls each place holds, as last sent
  const padLatch = [{}, {}];    // each place's stick and triggers: held past their press point
  let lastPadPoll = -Infinity;
  // The browser tells of a pad once one of its buttons was pressed on this page; until then,
  // and while the page is hidden, nothing asks for pads (asking keeps the browser polling).
  // Listening for that first press keeps the browser polling too (250 times a second, a
  // hundredth of a core): the page listens while nobody plays on the keyboard, from its
  // start and after each click, touch, focus or return to the front, for kPadWatchMs or
  // until a key is pressed; a pad plugged in later is found after a click on the page.
  const kPadWatchMs = 10000;
  let padsSeen = false, padListening = false, padWatchUntil = 0;
  const padConnected = () => { padsSeen = true; };
  function watchPads() {
    padWatchUntil = performance.now() + kPadWatchMs;
    if (padListening || padsSeen) return;
    padListening = true;
    window.addEventListener('gamepadconnected', padConnected);
  }
  // At each sleep of the machine: the watch ends when a pad was seen or its time is up.
  function endPadWatch(now) {
    if (!padListening || (!padsSeen && now < padWatchUntil)) return;
    padListening = false;
    window.removeEventListener('gamepadconnected', padConnected);
  }
  watchPads();
  document.addEventListener('pointerdown', watchPads, true);
  window.addEventListener('focus', watchPads);
  document.addEventListener('visibilitychange', () => { if (!document.hidden) watchPads(); });

  function latch(place, name, value, press, release) {
    const l = padLatch[place];
    l[name] = l[name] ? value > release : value > press;
    return l[name];
  }

  function padMask(p, place) {
    const pressed = i => !!(p.buttons[i] && p.buttons[i].pressed);
    const value = i => (p.buttons[i] ? p.buttons[i].value : 0);
    const y = p.axes[1] || 0;
    let mask = 0;
    const on = (bit, held) => { if (held) mask |= 1 << bit; };
    on(kUp, pressed(12) || latch(place, 'up', -y, kStickPress, kStickRelease));
    on(kDown, pressed(13) || latch(place, 'down', y, kStickPress, kStickRelease));
    on(kAction, pressed(0) || pressed(2) || pressed(4) || pressed(5) ||
                latch(place, 'lt', value(6), kTriggerPress, kTriggerRelease) ||
                latch(place, 'rt', value(7), kTriggerPress, kTriggerRelease));
    on(kStart, pressed(9));
    on(kBack, pressed(8));
    on(kYes, pressed(3));
    on(kNo, pressed(1));
    return mask;
  }

  function sendPad(place, mask) {
    if (mask === padMasks[place]) return;
    padMasks[place] = mask;
    queueInput(kInputPad << 16 | place << 8 | mask);
    V.wake(true);
  }

  function pollPads() {
    const now = performance.now();
    endPadWatch(now);
    if (!padsSeen || V.hidden || !navigator.getGamepads || now - lastPadPoll < kPadPollMs || V.done) return;
    lastPadPoll = now;
    const pads = Array.from(navigator.getGamepads() || []).filter(p => p && p.connected && p.mapping === 'standard');
    for (let i = 0; i < kPadPlaces; ++i) {
      if (places[i] !== null && !pads.some(p => p.index === places[i])) {
        places[i] = null;
        padLatch[i] = {};
        sendPad(i, 0);
      }
    }
    for (const p of pads) {
      const free = places.indexOf(null);
      if (!places.includes(p.index) && free >= 0) places[free] = p.index;
    }
    for (let i = 0; i < kPadPlaces; ++i) {
      const p = places[i] === null ? null : pads.find(q => q.index === places[i]);
      if (p) sendPad(i, padMask(p, i));
    }
  }
  V.pads = () => places.slice();

  window.addEventListener('keydown', e => key(e, true), true);
  window.addEventListener('keyup', e => key(e, false), true);
  window.addEventListener('blur', releaseAll);
  // The settings go to the persistent storage as the page hides or closes, whatever the
  // program is doing.
  function keepSettings() {
    if (V.started && !V.done && Module._vumo_keep_settings) Module._vumo_keep_settings();
  }
  window.addEventListener('pagehide', keepSettings);
  document.addEventListener('visibilitychange', () => {
    V.hidden = document.hidden;
    if (V.hidden) {
      keepSettings();
      releaseAll();
    } else {
      V.wake(true);
    }
    if (V.audio) {
      if (V.hidden) V.audio.context.suspend();
      else if (!V.audio.paused) V.audio.context.resume();
    }
  });

  // --- Before the program starts: its files and settings ----------------------------------

  Module.print = line => {
    text.textContent += line + '\n';
  };
  let lastError = '';
  Module.printErr = line => {
    lastError = line;
    console.warn(line);
    // The host's room, as the program says it: shown large in the net bar.
    if (V.net.game && /^vumo: net game started/.test(line)) V.net.stamps.started = performance.now();
    const room = /^vumo: room code ([A-Z]{4,8}):/.exec(line);
    if (room && V.net.game) {
      V.net.room = room[1];
      document.getElementById('net-shown').textContent = room[1];
    }
  };
  Module.locateFile = (name, prefix) => (name.endsWith('.wasm') ? new URL(wasmAddress, location.href).href : prefix + name);

  // Why the program could not be loaded or stopped, as the page says it.
  let policyRefused = false;
  document.addEventListener('securitypolicyviolation', e => {
    if (/script-src|default-src/.test(e.effectiveDirective || e.violatedDirective || '')) policyRefused = true;
  });
  Module.onAbort = what => {
    const why = String(what);
    if (policyRefused || /Content Security|unsafe-eval|wasm-eval/i.test(why)) {
      fail('The browser refused to run the game\'s WebAssembly under this page\'s Content-Security-Policy: ' +
           'the page needs "script-src \'self\' \'wasm-unsafe-eval\'" (see the README).');
    } else if (/wasm|fetch|both async and sync/i.test(why)) {
      fail(`The game's program (${wasmAddress.split('?')[0]}) could not be loaded: ${kServe}, with every file of the build beside index.html.`);
    } else {
      fail(`The game stopped (${why}): reload the page to start again.`);
    }
  };
  Module.onExit = code => {
    if (code === 0 || V.net.ended !== null) return;  // a net game's end: the page alone comes next
    const why = lastError.replace(/^vumo: /, '');
    const check = V.net.game ? 'Check the room\'s code and the relay= of the address, or open the page without its net=' :
                               'Check the address\'s ?replay= and ?shots=, or open the page without them';
    fail(`The game could not start: ${why || 'exit code ' + code}. ${check}.`);
  };

  // The address's recording to replay: only a file of this page's own site. null for none,
  // false for an address that cannot be one (the page says why).
  function replayAddress(params) {
    const name = params.get('replay');
    if (!name) return null;
    let url;
    try {
      url = new URL(name, location.href);
    } catch (e) {
      url = null;
    }
    if (!url || url.origin !== location.origin) {
      fail(`The address's replay= must name a recording on this page's own site, not "${name}": correct it, or open the page without it.`);
      return false;
    }
    return url.href;
  }

  if (location.protocol === 'file:') {
    fail(`The page cannot start from a file on the disk (the browser does not let it load its program): ${kServe}.`);
  }
  status.hidden = !V.failed;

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
    // A replay that cannot be read, or the page that cannot start: the program never starts.
    if (replay === false || V.failed) addRunDependency('vumo-failed');
    if (replay) {
      addRunDependency('vumo-replay');
      fetch(replay).then(r => {
        if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
        return r.arrayBuffer();
      }).then(bytes => {
        FS.writeFile(kReplayPath, new Uint8Array(bytes));
        ENV.VUMO_REPLAY = kReplayPath;
        V.replaying = true;
        removeRunDependency('vumo-replay');
      }, err => {
        fail(`The recording ${params.get('replay')} could not be read (${err.message || err}): correct the address's replay=, or open the page without it.`);
      });
    }
    if (params.get('dropped')) {
      const text = sessionStorage.getItem(kDropped);
      if (text === null) {
        fail('The dropped recording is no longer here: drop it onto the page again.');
        addRunDependency('vumo-failed');
      } else {
        FS.writeFile(kReplayPath, text);
        ENV.VUMO_REPLAY = kReplayPath;
        V.replaying = true;
      }
    }
    const shots = params.get('shots');
    if (shots) ENV.VUMO_SHOTS = shots;
    // A net game through the relay, as the bar asked; or back from one, why it ended.
    const net = netGameAsked(params);
    if (net) {
      V.net.game = net;
      ENV.VUMO_RELAY = relayHostPort();
      if (net.host) ENV.VUMO_HOST = '7451';
      else if (net.watch) ENV.VUMO_WATCH = net.code;
      else ENV.VUMO_JOIN = net.code;
      if (!net.host) document.getElementById('net-shown').textContent = net.code.toUpperCase();  // the room it is in
      ENV.VUMO_RECORD = kRecording;
      const pressed = Number(sessionStorage.getItem(kPressedAt));
      sessionStorage.removeItem(kPressedAt);
      if (pressed > 0) V.net.pressedAt = pressed - performance.timeOrigin;  // before this page's origin: negative
    }
    const notice = sessionStorage.getItem(kNotice);
    if (notice !== null) {
      sessionStorage.removeItem(kNotice);
      if (!net) ENV.VUMO_NET_NOTICE = V.net.notice = notice;
    }
    const recording = sessionStorage.getItem(kNetRecording);
    if (recording !== null) {
      sessionStorage.removeItem(kNetRecording);
      V.net.recording = recording;
      FS.writeFile('/net.rec', recording);
    }
    // Tests: the machine runs on its own clock, as fast as it can (and a net game as fast as
    // both sides can), never waiting for the real one.
    if (params.get('clock') === 'machine') ENV.VUMO_MACHINE_CLOCK = '1';
  });
  Module.stdin = () => null;  // no terminal: the program reads an end of input
})();
