// The game in a real browser: the page built with Emscripten, served on the loopback address
// and played in headless Chromium as a player plays it, its canvas read back with probe
// pixels at each step. One case a run:
//   node page_test.js <case> <page folder> <data folder> [<vumo program>]
// match     the menus appear, a match with the computer on one side starts from them, the
//           player's paddle answers his keys, Esc and Y return to the menus
// keys      the game's keys stay with the game (nothing scrolls or steers the page), the
//           browser's own repeats are dropped, a lost focus lets go of every key, Alt+Enter
//           is full screen; Ctrl or Meta held, F5, F11 and F12 are the browser's
// hidden    a hidden page stops the machine's clock, which takes up again with no burst
// idle      a still, silent menu lets the machine sleep a second at a time, and it loses no
//           time: a key after the stillness is taken when it came, and a tap moves one line
// sound     after the first key, the silent menu suspends the page's audio and sleeps a
//           second at a time again; a key's sound resumes it, is played, and the silence
//           after it suspends it again
// settings  the settings chosen in the menus are kept as they change (a reload shows them)
//           and on EXIT, after which a key plays again; they are the next visit's
// sizes     the canvas shows the machine's picture, every pixel, on screens from a phone's to
//           a large high-density one
// start     a page that cannot start says why and what to do; under its documented policy it
//           starts with every file found
// touch     on phones and a tablet, touch alone starts a match and moves both paddles
// pads      stand-in gamepads drive the menus and play both paddles, plugged in and out
// net       net play's bar: none in a page built without it; built with it, above the
//           picture, a room's code typed into its field (never the game's keys), the relay's
//           address from the page's address or the page's own server; JOIN with no relay
//           there says so and leaves the page alone at its menus
// netmatch  two pages through a relay (VUMO_RELAY_PROGRAM) play a computer match on their
//           machines' clock to the statistics, a third watching; all three recordings alike
// netwindow a page joins the native program's room and plays its match: the same recording
// netlost   two pages whose relay is killed say so and are alone at their menus again
// replay    a recording of the native program, replayed in the page in real time with its
//           sound, gives the same pictures at the same machine times as the headless
//           replay, byte for byte; so does a run recorded in the page and saved with F9, in
//           both; a recording dropped onto the page replays
// Depends on: harness.js, png.js, the page (platform/browser), the data files, the native
// program (replay). Owns: no globals.
'use strict';

const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, serve, sleep, startRelay: harnessStartRelay, copyNetPage} = require('./harness');
const {readPng} = require('./png');

const [kCase, kPageDir, kDataDir, kProgramArg] = process.argv.slice(2);
const kProgram = kProgramArg && path.resolve(kProgramArg);
const kLoadMs = 15000;          // the page shows its first picture within this
const kStepMs = 5000;           // each step of a scenario shows within this
const kPlayer1 = 240, kPlayer2 = 244;  // each player's four palette entries
const kTop = 23, kBottom = 187;        // rows inside the playfield's frame
const kRestRow = 100;                   // both paddles' top row when a match starts
const kMenuHighlight = 55, kMenuText = 60;  // the menu line under the highlight, the others
// The menus' lines (the small font, 5 rows from these): the main menu's "NEW GAME",
// "OPTIONS", "HELP", "EXIT", and the new-game menu's "PLAY", the left and right players,
// "CANCEL".
const kMainLines = [160, 168, 176, 184], kNewGameLines = [152, 160, 168, 176];

// The game's palette as the page shows it: 6-bit DAC values to 8 bits.
const kPalette = (() => {
  const raw = fs.readFileSync(path.join(kDataDir, 'vumo.pal'));
  const out = [];
  for (let i = 0; i < 256; ++i) out.push([0, 1, 2].map(c => Math.floor((raw[i * 3 + c] * 255 + 31) / 63)));
  return out;
})();

// True when rgb is one of palette entries first .. first + count - 1 (the canvas's smooth
// fit mixes a little of the neighbours into a pixel's centre).
function isColour(rgb, first, count) {
  for (let i = first; i < first + count; ++i) {
    if (kPalette[i].every((v, c) => Math.abs(v - rgb[c]) <= 12)) return true;
  }
  return false;
}

// The top row of a paddle in the given column of the canvas: a run of 15 rows or more in
// the player's colours (a ball is 4 rows), or -1.
async function paddleTop(page, column, colours) {
  const points = [];
  for (let y = kTop; y <= kBottom; ++y) points.push([column, y]);
  const px = await page.probe(points);
  let run = 0;
  for (let i = 0; i < px.length; ++i) {
    run = isColour(px[i], colours, 4) ? run + 1 : 0;
    if (run === 15) return kTop + i - 14;
  }
  return -1;
}

// White pixels (the pause and cancel texts) in a rectangle of the picture.
async function white(page, x0, y0, x1, y1) {
  const points = [];
  for (let y = y0; y <= y1; ++y) for (let x = x0; x <= x1; ++x) points.push([x, y]);
  return (await page.probe(points)).filter(p => p.every(v => v >= 235)).length;
}

// Pixels of each of palette entries colours in the text rows from y of a menu line.
async function lineColours(page, y, colours) {
  const points = [];
  for (let dy = 0; dy < 5; ++dy) for (let x = 60; x <= 260; ++x) points.push([x, y + dy]);
  const px = await page.probe(points);
  return colours.map(c => px.filter(p => isColour(p, c, 1)).length);
}

// True when the menu of these lines is shown with line n (from 1) under the highlight.
async function menuOn(page, lines, n) {
  for (let i = 0; i < lines.length; ++i) {
    const [high, text] = await lineColours(page, lines[i], [kMenuHighlight, kMenuText]);
    if (i + 1 === n ? high < 10 || text > 0 : text < 5 || high > 0) return false;
  }
  return true;
}

// Waits until fn() (async) returns true, looking every 50 ms; throws with what.
async function until(fn, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await fn()) return;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(50);
  }
}

// The RGBA bytes of the machine's picture the page took at ms.
async function shotRgba(page, ms) {
  return Buffer.from(await page.evaluate(`(() => {
    const d = Module.vumo.shots[${ms}];
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
    return btoa(s);
  })()`), 'base64');
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.navigate(url);
  await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the first picture');
  return page;
}

// Both paddles at rest where a match starts them.
async function matchAtStart(page) {
  return (await paddleTop(page, 53, kPlayer1)) === kRestRow && (await paddleTop(page, 263, kPlayer2)) === kRestRow;
}

// From the main menu into a match of two humans: "NEW GAME", then "PLAY".
async function startMatch(page) {
  await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu on NEW GAME');
  await page.tap('Enter');
  await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the new-game menu on PLAY');
  await page.tap('Enter');
  await until(() => matchAtStart(page), kStepMs, 'a match with both paddles at rest');
}

async function caseMatch(url) {
  const browser = await Browser.launch();
  try {
    const page = await openPage(browser, url);
    // The menus: the main menu on "NEW GAME"; Enter opens the new-game menu on "PLAY".
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu on NEW GAME');
    await page.tap('Enter');
    await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the new-game menu on PLAY');
    // Down twice to the right side's player, Enter makes him the computer (a longer line).
    const [human] = await lineColours(page, kNewGameLines[2], [kMenuText]);
    await page.tap('ArrowDown');
    await page.tap('ArrowDown');
    await until(() => menuOn(page, kNewGameLines, 3), kStepMs, 'the highlight on the right side');
    await page.tap('Enter');
    await until(async () => (await lineColours(page, kNewGameLines[2], [kMenuHighlight]))[0] > human + 20, kStepMs,
                'RIGHT: COMPUTER - EASY');
    await page.tap('ArrowUp');
    await page.tap('ArrowUp');
    await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the highlight back on PLAY');
    await page.tap('Enter');
    await until(() => matchAtStart(page), kStepMs, 'the match with both paddles at rest');

    // The computer plays the right side: its paddle leaves its place with no key pressed.
    await until(async () => (await paddleTop(page, 263, kPlayer2)) !== kRestRow, kStepMs, 'the computer moves its paddle');

    // The player on the left: A for 0.4 s moves his paddle up, Z for 0.2 s back down.
    await page.key('KeyA', true);
    await sleep(400);
    await page.key('KeyA', false);
    await sleep(100);
    const up = await paddleTop(page, 53, kPlayer1);
    assert.ok(up > 0 && up < 80, `A moves player 1 up: top row ${up}`);
    await page.key('KeyZ', true);
    await sleep(200);
    await page.key('KeyZ', false);
    await sleep(100);
    const back = await paddleTop(page, 53, kPlayer1);
    assert.ok(back > up + 10, `Z moves player 1 down: ${up} to ${back}`);
    // Caps Lock pulls his paddle back toward his goal while held; let go, it glides back.
    await page.key('CapsLock', true);
    await until(async () => (await paddleTop(page, 46, kPlayer1)) > 0, kStepMs, 'the paddle pulled back');
    assert.strictEqual(await paddleTop(page, 53, kPlayer1), -1, 'player 1 left his place');
    await page.key('CapsLock', false);
    await until(async () => (await paddleTop(page, 53, kPlayer1)) > 0, kStepMs, 'the paddle back in its place');

    // The sound came through the page's audio, from the first key on: the menu's ticks, and
    // never more than its ring holds. (How often the ring ran dry depends on the machine's
    // load: the page's benchmark measures it.)
    const audio = await page.evaluate('Module.vumo.audioStats()');
    assert.ok(audio.callbacks > 100, `the audio callbacks ran: ${JSON.stringify(audio)}`);
    assert.ok(audio.peak > 1000, `something was heard: ${JSON.stringify(audio)}`);
    assert.strictEqual(audio.dropped, 0, `nothing dropped: ${JSON.stringify(audio)}`);
    assert.ok(await page.evaluate('!!(Module.vumo.audio && Module.vumo.audio.node instanceof AudioWorkletNode)'),
              'the sound goes through an AudioWorklet');

    // Esc asks; Y cancels the match and the menus come back, on "NEW GAME". The Esc is
    // pressed and let go in one turn of the page, as a page that stalled hands them over:
    // the game still sees the press.
    assert.strictEqual(await white(page, 110, 80, 210, 87), 0, 'no text over the match');
    await page.evaluate(`for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, {code: 'Escape', key: 'Escape'}))`);
    await until(async () => (await white(page, 110, 80, 210, 87)) > 40, kStepMs, 'CANCEL GAME? shown');
    await page.tap('KeyY');
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu after Y');
  } finally {
    await browser.close();
  }
}

async function caseKeys(url) {
  const browser = await Browser.launch();
  try {
    const page = await openPage(browser, url);
    await startMatch(page);
    // The browser's repeats of a held key never reach the machine: its keyboard repeats.
    const before = await page.evaluate('Module.vumo.keyEvents');
    await page.key('KeyA', true);
    for (let i = 0; i < 5; ++i) await page.key('KeyA', true, {autoRepeat: true});
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), before + 1, 'one press, whatever the repeats');

    // A held: the paddle goes up. The page loses the focus: the key is let go, though the
    // browser never said so, and the paddle stops.
    await sleep(150);
    const moving = await paddleTop(page, 53, kPlayer1);
    assert.ok(moving > 0 && moving < kRestRow, `A held moves the paddle up: ${moving}`);
    await page.evaluate(`window.dispatchEvent(new Event('blur'))`);
    await sleep(100);
    const stopped = await paddleTop(page, 53, kPlayer1);
    await sleep(300);
    assert.strictEqual(await paddleTop(page, 53, kPlayer1), stopped, 'the paddle stopped when the focus went');
    assert.ok(stopped > 23, `it stopped before the top: ${stopped}`);
    await page.key('KeyA', false);

    // Alt+Enter is the page's: full screen, and the game sees the Alt but never that Enter.
    const keysBefore = await page.evaluate('Module.vumo.keyEvents');
    await page.key('AltLeft', true, {modifiers: 1});
    await page.key('Enter', true, {modifiers: 1});
    await page.key('Enter', false, {modifiers: 1});
    await page.key('AltLeft', false);
    await page.waitFor('!!document.fullscreenElement', kStepMs, 'full screen after Alt+Enter');
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), keysBefore + 2, 'Alt down and up, no Enter');

    // Every key of the PC, F1 too, is the game's (last: some of them open things in the game).
    // The page's own listener (bubbling, after the game's) sees what the game left to it,
    // and keeps the browser from acting on it here.
    await page.evaluate(`window.seen = []; document.addEventListener('keydown', e => {
      seen.push([e.code, e.defaultPrevented]);
      e.preventDefault();
    })`);
    const gameKeys = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Space', 'Tab', 'CapsLock', 'F1', 'F3',
                      'PageDown', 'Home', 'End', 'Backspace', 'Slash', 'Quote'];
    for (const code of gameKeys) {
      await page.key(code, true);
      await page.key(code, false);
    }
    assert.deepStrictEqual(await page.evaluate('seen'), gameKeys.map(c => [c, true]), 'every PC key is the game\'s');

    // The browser's keys: reload, full screen, developer tools, and anything with Ctrl or
    // Meta held (reload, find, zoom, print) reach the browser and never the game.
    const kCtrl = 2, kMeta = 4;
    const browserKeys = [['F5', 0], ['F11', 0], ['F12', 0], ['ControlLeft', kCtrl], ['KeyR', kCtrl], ['KeyF', kCtrl],
                         ['Equal', kCtrl], ['KeyP', kCtrl], ['MetaLeft', kMeta], ['KeyR', kMeta]];
    const gameEvents = await page.evaluate('Module.vumo.keyEvents');
    await page.evaluate('seen.length = 0');
    for (const [code, modifiers] of browserKeys) {
      await page.key(code, true, {modifiers});
      await page.key(code, false, {modifiers});
    }
    assert.deepStrictEqual(await page.evaluate('seen'), browserKeys.map(([c]) => [c, false]), 'the browser\'s keys');
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), gameEvents, 'none of them reached the game');
    // A game key held as Ctrl goes down is still let go to the game.
    await page.key('KeyA', true);
    await page.key('ControlLeft', true, {modifiers: kCtrl});
    await page.key('KeyA', false, {modifiers: kCtrl});
    await page.key('ControlLeft', false);
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), gameEvents + 2, 'A down and up, no Ctrl');
    assert.strictEqual(await page.evaluate('[scrollX, scrollY].join()'), '0,0', 'the page has not scrolled');
    assert.strictEqual(await page.evaluate('location.href'), url, 'the page has not navigated');
  } finally {
    await browser.close();
  }
}

async function caseHidden(url) {
  const browser = await Browser.launch();
  try {
    const page = await openPage(browser, url);
    await startMatch(page);
    const setHidden = hidden => page.evaluate(`(() => {
      Object.defineProperty(document, 'hidden', {value: ${hidden}, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    })()`);
    // Every picture's machine time and the page's time when it came.
    await page.evaluate(`(() => {
      const V = Module.vumo, frame = V.frame;
      window.pictures = [];
      V.frame = (...a) => { frame(...a); pictures.push([V.machineMs, performance.now()]); };
    })()`);
    await sleep(500);
    await setHidden(true);
    await sleep(300);
    const hiddenAt = await page.evaluate('Module.vumo.machineMs');
    await sleep(2000);
    const stillAt = await page.evaluate('Module.vumo.machineMs');
    assert.ok(stillAt - hiddenAt < 20, `the machine stopped while hidden: ${hiddenAt} to ${stillAt} ms`);
    const shown = await page.evaluate('pictures.length');
    await setHidden(false);
    await sleep(1000);
    // It takes up where it stopped and keeps the page's pace from the first picture on: no
    // burst to catch up the hidden 2 s, not even the last 50 ms a stalled machine makes up.
    const after = (await page.evaluate('pictures')).slice(shown);
    assert.ok(after.length > 30, `${after.length} pictures in the second after showing`);
    assert.ok(after[0][0] - stillAt < 50, `the first picture shown is the next: ${stillAt} then ${after[0][0]} ms`);
    const offsets = after.map(([ms, at]) => ms - at);
    const spread = Math.max(...offsets) - Math.min(...offsets);
    assert.ok(spread < 25, `machine time kept pace with the page's within ${spread.toFixed(1)} ms`);
  } finally {
    await browser.close();
  }
}

async function caseIdle(url) {
  const browser = await Browser.launch();
  try {
    const page = await openPage(browser, url);
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu on NEW GAME');
    // Every picture's machine time and the page's time when it came; the machine's sleeps.
    await page.evaluate(`(() => {
      const V = Module.vumo, frame = V.frame, sleep = V.sleep;
      window.pictures = [];
      window.sleeps = 0;
      V.frame = (...a) => { frame(...a); pictures.push([V.machineMs, performance.now()]); };
      V.sleep = (...a) => { ++sleeps; sleep(...a); };
    })()`);
    // A second after the last picture the menu is idle: the machine sleeps a second at a time
    // (a retrace's sleeps would be 70 a second).
    await sleep(2000);
    const before = await page.evaluate('sleeps');
    await sleep(3000);
    const slept = (await page.evaluate('sleeps')) - before;
    assert.ok(slept <= 5, `${slept} sleeps of the machine in 3 s of a still menu`);
    // The menu's last picture says how machine time stands to the page's; the key pressed
    // now is taken at the machine time it came: the idle sleeps lost no time, and the key
    // was not taken a sleep earlier (where a tap would be a key held through the catching up,
    // and the keyboard would repeat it). When it came is the page's own time of its keydown.
    // Either fault is a sleep's worth (up to a second) off; the picture handed over while the
    // machine ran ahead of its retrace (some 20 ms here) and a busy machine's late wake (up
    // to some 120 ms seen on two busy cores) are far less.
    const [pictureMs, pictureAt] = await page.evaluate('pictures.length ? pictures[pictures.length - 1] : [Module.vumo.machineMs, Module.vumo.pictureAt]');
    await page.evaluate(`addEventListener('keydown', () => { window.keyAt = window.keyAt || performance.now(); }, true)`);
    await page.tap('ArrowDown');
    await until(() => menuOn(page, kMainLines, 2), kStepMs, 'the highlight on OPTIONS');
    await sleep(700);
    assert.ok(await menuOn(page, kMainLines, 2), 'one tap, one line');
    const keyAt = await page.evaluate('keyAt');
    const downs = (await page.evaluate(`new TextDecoder().decode(FS.readFile('/run.rec'))`)).split('\n')
        .map(l => l.split(' ')).filter(f => f[2] === 'key' && f[3] === 'down');
    const takenMs = Number(downs[downs.length - 1][1]) * 1000 / 1193181;
    const late = takenMs - (pictureMs + (keyAt - pictureAt));
    assert.ok(late > -60 && late < 250, `the key was taken ${late.toFixed(1)} ms after it came, in machine time`);
  } finally {
    await browser.close();
  }
}

async function caseSound(url) {
  const browser = await Browser.launch();
  try {
    const page = await openPage(browser, url);
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu on NEW GAME');
    await page.evaluate(`(() => {
      const V = Module.vumo, sleep = V.sleep;
      window.sleeps = 0;
      V.sleep = (...a) => { ++sleeps; sleep(...a); };
    })()`);
    const stats = () => page.evaluate('Module.vumo.audioStats()');
    const state = () => page.evaluate('Module.vumo.audio && Module.vumo.audio.node ? Module.vumo.audio.context.state : "none"');
    // The first key starts the sound; the menu is silent: the audio context is suspended.
    await page.tap('ArrowDown');
    await until(() => menuOn(page, kMainLines, 2), kStepMs, 'the highlight on OPTIONS');
    await until(async () => (await stats()).pauses >= 1 && (await state()) === 'suspended', kStepMs,
                'the silent menu suspends the audio');
    // Without the sound's callbacks the still menu is idle again: a second a sleep.
    await sleep(2000);
    const before = await page.evaluate('sleeps');
    await sleep(3000);
    const slept = (await page.evaluate('sleeps')) - before;
    assert.ok(slept <= 5, `${slept} sleeps of the machine in 3 s of a still menu after a key`);
    // Each key's tick resumes the audio, is played, and the silence after it suspends it again.
    for (const [code, line] of [['ArrowDown', 3], ['ArrowUp', 2]]) {
      const was = await stats();
      const heard = await page.evaluate('Module.vumo.heard.length');
      await page.tap(code);
      await until(() => menuOn(page, kMainLines, line), kStepMs, `the highlight on line ${line}`);
      await until(async () => (await stats()).resumes === was.resumes + 1, kStepMs, `${code}'s sound resumes the audio`);
      await until(() => page.evaluate(`Module.vumo.heard.length > ${heard}`), kStepMs, `${code}'s sound is played`);
      const onset = await page.evaluate(`(() => {
        const V = Module.vumo, o = V.onsets.filter(o => o.resumed).pop();
        return {resumed: !!o, heardAfter: V.heard.some(h => h >= o.at)};
      })()`);
      assert.deepStrictEqual(onset, {resumed: true, heardAfter: true}, `${code}: the sound that resumed the audio was played`);
      await until(async () => (await stats()).pauses === was.pauses + 1 && (await state()) === 'suspended', kStepMs,
                  `the silence after ${code}'s sound suspends the audio again`);
    }
    const audio = await stats();
    assert.ok(audio.peak > 1000, `something was heard: ${JSON.stringify(audio)}`);
    assert.strictEqual(audio.dropped, 0, `nothing dropped: ${JSON.stringify(audio)}`);
    assert.strictEqual(audio.cutBacks, 0, `nothing cut back: ${JSON.stringify(audio)}`);
  } finally {
    await browser.close();
  }
}

async function caseSettings(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vumo-profile-'));
  const settingsBytes = page => page.evaluate(`Array.from(FS.readFile('/data/vumo!.cfg'))`);
  // From the main menu: the new-game menu, Down `downs` times to a side's player, Enter on
  // him, then CANCEL back to the main menu.
  const choosePlayer = async (page, downs, onMenu = async () => {}) => {
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu');
    await page.tap('Enter');
    await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the new-game menu');
    await onMenu();
    for (let i = 0; i < downs; ++i) await page.tap('ArrowDown');
    await until(() => menuOn(page, kNewGameLines, 1 + downs), kStepMs, `the highlight on line ${1 + downs}`);
    await page.tap('Enter');
    for (let i = downs; i < 3; ++i) await page.tap('ArrowDown');
    await until(() => menuOn(page, kNewGameLines, 4), kStepMs, 'the highlight on CANCEL');
    await page.tap('Enter');
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu again');
  };
  try {
    let browser = await Browser.launch({profileDir: profile});
    try {
      // The right side's player made the computer: kept as it changes, so that a reload,
      // with no EXIT, shows it.
      const page = await openPage(browser, url);
      let before;
      await choosePlayer(page, 2, async () => { before = await lineColours(page, kNewGameLines[2], [kMenuText]); });
      await page.waitFor('Module.vumo.saves > 0 && !Module.vumo.saving', kStepMs, 'the settings kept as they changed');
      await page.reload();
      await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the page again');
      const bytes = await settingsBytes(page);
      assert.strictEqual(bytes.length, 20, 'the settings file keeps its 20 bytes');
      assert.deepStrictEqual(bytes.slice(0, 2), [0, 1], 'after a reload: player 1 human, player 2 the computer');
      // The left side's player too, then EXIT, which saves: the closing text, and a key
      // plays again.
      await choosePlayer(page, 1, async () => {
        const after = await lineColours(page, kNewGameLines[2], [kMenuText]);
        assert.ok(after[0] > before[0] + 20, `"RIGHT: COMPUTER - EASY" is longer than "RIGHT: HUMAN": ${before} then ${after}`);
      });
      await page.tap('ArrowUp');
      await until(() => menuOn(page, kMainLines, 4), kStepMs, 'the highlight on EXIT');
      await page.tap('Enter');
      await page.waitFor('Module.vumo.done && !Module.vumo.saving', kStepMs, 'the program ended and its settings saved');
      const text = await page.evaluate(`document.getElementById('console').textContent`);
      assert.ok(text.includes('Thanks for playing'), `the closing text: ${text}`);
      assert.ok(!text.includes('not saved'), `the settings were written: ${text}`);
      assert.ok(await page.evaluate(`!!document.getElementById('again')`), 'the page offers to play again');
      await page.evaluate('window.before = true');
      await page.tap('Space');
      await page.waitFor('!window.before && window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs,
                         'a key plays again');
      assert.deepStrictEqual((await settingsBytes(page)).slice(0, 2), [1, 1], 'both players the computer');
    } finally {
      await browser.close();
    }
    // The next visit, in a browser started afresh on the same profile.
    browser = await Browser.launch({profileDir: profile});
    try {
      const page = await openPage(browser, url);
      assert.deepStrictEqual((await settingsBytes(page)).slice(0, 2), [1, 1], 'the next visit: both the computer');
    } finally {
      await browser.close();
    }
  } finally {
    fs.rmSync(profile, {recursive: true, force: true});
  }
}

// The picture on the canvas against the machine's own at the same moment: every picture
// pixel's centre in its colour, at a desktop, large high-density screens and a phone.
async function caseSizes(url) {
  const sizes = [[800, 600, 1], [2560, 1440, 2], [390, 844, 3], [1366, 768, 1.5], [3840, 2160, 2]];
  const browser = await Browser.launch();
  try {
    for (const [w, h, dpr] of sizes) {
      const page = await browser.newPage();
      await page.screenSize(w, h, dpr);
      // The main menu stands still from the first second on: its picture then is the canvas's.
      await page.navigate(`${url}?shots=1500`);
      await page.waitFor('window.Module && Module.vumo && Module.vumo.shotCount === 1', kLoadMs, `${w}x${h}@${dpr}: the picture`);
      await until(() => menuOn(page, kMainLines, 1), kStepMs, `${w}x${h}@${dpr}: the main menu`);
      const rect = await page.evaluate('Module.vumo.rect');
      // The 4:3 picture of the screen's device pixels below net play's bar (where the page
      // has one), or a whole fraction of it beyond a 4K screen's picture.
      const bar = await page.evaluate(
          `document.body.classList.contains('net') ? document.getElementById('net').getBoundingClientRect().height : 0`);
      const most = Math.min(w * dpr, (h - bar) * dpr * 4 / 3);
      let side = most;
      for (let k = 2; side > 3840; ++k) side = most / k;
      assert.ok(Math.abs(rect.w - side) <= 1, `${w}x${h}@${dpr}: the canvas is ${rect.w} device pixels across, not ${side}`);
      const shot = await shotRgba(page, 1500);
      const points = [];
      for (let y = 0; y < 200; ++y) for (let x = 0; x < 320; ++x) points.push([x, y]);
      const px = await page.probe(points);
      let wrong = 0, first = null;
      px.forEach((rgb, i) => {
        if (rgb.every((v, c) => Math.abs(v - shot[i * 4 + c]) <= 12)) return;
        if (wrong++ === 0) first = `(${i % 320}, ${Math.floor(i / 320)}): ${rgb} for ${[...shot.subarray(i * 4, i * 4 + 3)]}`;
      });
      assert.strictEqual(wrong, 0, `${w}x${h}@${dpr} (canvas ${rect.w}x${rect.h}): ${wrong} pixels wrong, the first at ${first}`);
      await page.send('Page.close');
    }
  } finally {
    await browser.close();
  }
}

// A page that cannot start says why in a sentence, with what to do; under the policy the
// README gives, it starts, every file found, nothing refused.
async function caseStart(url, files) {
  const good = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
  const noWasm = path.join(files, 'nowasm');
  fs.mkdirSync(noWasm);
  for (const f of fs.readdirSync(kPageDir)) if (!f.endsWith('.wasm')) fs.copyFileSync(path.join(kPageDir, f), path.join(noWasm, f));
  const strict = await serve({'/': kPageDir}, {'Content-Security-Policy': "default-src 'self'; script-src 'self'"});
  const kept = await serve({'/': kPageDir, '/nowasm/': noWasm}, {'Content-Security-Policy': good});
  const browser = await Browser.launch();
  try {
    const failures = [
      [`file://${path.resolve(kPageDir)}/index.html`, /from a file on the disk.*tools\/web-serve\.sh/],
      [`${kept.url}/nowasm/index.html`, /program \(vumo\.wasm\) could not be loaded.*tools\/web-serve\.sh/],
      [`${strict.url}/index.html`, /Content-Security-Policy.*'wasm-unsafe-eval'/],
      [`${kept.url}/index.html?replay=http://example.com/run.rec`, /replay= must name a recording on this page's own site/],
      [`${kept.url}/index.html?replay=none.rec`, /recording none\.rec could not be read \(404/],
      [`${kept.url}/index.html?shots=soon`, /could not start: VUMO_SHOTS.*open the page without them/],
    ];
    for (const [address, sentence] of failures) {
      const page = await browser.newPage();
      await page.navigate(address);
      const said = await page.waitFor(`(() => {
        const s = document.getElementById('status');
        return s && !s.hidden && Module.vumo && Module.vumo.failed && s.textContent;
      })()`, kLoadMs, `${address}: a sentence on the page`);
      assert.match(said, sentence, address);
      await page.send('Page.close');
    }

    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source: `window.refused = [];
      document.addEventListener('securitypolicyviolation', e => refused.push(e.violatedDirective + ' ' + e.blockedURI));`});
    kept.missing.length = 0;
    await page.navigate(`${kept.url}/index.html`);
    await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the page under the policy');
    await page.waitFor(`(() => { const l = document.querySelector('link[rel=icon]'); return l && l.href; })()`, kStepMs, 'an icon');
    await sleep(300);
    assert.deepStrictEqual(await page.evaluate('refused'), [], 'nothing refused under the policy');
    assert.strictEqual(await page.evaluate(`document.getElementById('status').hidden`), true, 'no sentence');
    assert.strictEqual(await page.evaluate(`getComputedStyle(document.body).overflow`), 'hidden', 'the page\'s style applied');
    assert.deepStrictEqual(kept.missing.filter(p => !p.startsWith('/nowasm/')), [], 'every file of the page found');
    // Each file's address carries its version.
    const addresses = await page.evaluate(`(() => {
      const s = document.querySelector('script[src]');
      return [s.src, s.dataset.wasm, s.dataset.worklet, ...[...document.querySelectorAll('link[href]')].map(l => l.href)];
    })()`);
    for (const a of addresses) assert.match(a, /\?v=[0-9a-f]{16}$/, a);
  } finally {
    await browser.close();
    strict.close();
    kept.close();
  }
}

// Touch alone, on an upright phone, a phone held sideways and a tablet: a first touch shows
// the controls and starts the sound, taps on the menu's lines (or OK) start a match, and
// both players' strips, touched at once, move both paddles; nothing scrolls or zooms.
async function caseTouch(url) {
  const screens = [[390, 844, 3], [844, 390, 3], [1024, 768, 2]];
  const browser = await Browser.launch();
  try {
    for (const [w, h, dpr] of screens) {
      const at = `${w}x${h}`;
      const page = await browser.newPage();
      await page.screenSize(w, h, dpr, true);
      await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
      await page.navigate(url);
      await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, `${at}: the first picture`);
      const tap = async (xy, holdMs = 80) => {
        await page.touch('touchStart', [xy]);
        await sleep(holdMs);
        await page.touch('touchEnd');
        await sleep(150);
      };
      await tap([w / 2, h / 4]);
      await page.waitFor(`!document.getElementById('touch').hidden`, kStepMs, `${at}: the touch controls shown`);
      await page.waitFor('!!Module.vumo.audio', kStepMs, `${at}: a touch starts the sound`);
      // The controls lie beside or below the picture on phones, never off the screen.
      const boxes = await page.evaluate(`[...document.querySelectorAll('#touch .strip, #touch .pull, #touch .button')]
        .map(e => e.getBoundingClientRect()).map(r => [r.left, r.top, r.right, r.bottom])`);
      for (const [l, t, r, b] of boxes) assert.ok(l >= 0 && t >= 0 && r <= w && b <= h, `${at}: a control at ${[l, t, r, b]}`);
      const ok = await page.centre('#buttons [data-code=Enter]');
      await until(() => menuOn(page, kMainLines, 1), kStepMs, `${at}: the main menu`);
      if (w === 390) {
        // A tap on a menu line highlights it and chooses it: NEW GAME, then the right side's
        // player four times round (HUMAN, EASY, OKAY, HARD, HUMAN), then PLAY.
        const line = y => page.evaluate(`(() => {
          const r = document.getElementById('canvas').getBoundingClientRect();
          return [r.left + 160.5 * r.width / 320, r.top + (${y} + 2.5) * r.height / 200];
        })()`);
        await tap(await line(kMainLines[0]));
        await until(() => menuOn(page, kNewGameLines, 1), kStepMs, `${at}: a tap on NEW GAME`);
        const [human] = await lineColours(page, kNewGameLines[2], [kMenuText]);
        await tap(await line(kNewGameLines[2]));
        await until(async () => (await menuOn(page, kNewGameLines, 3)) &&
                    (await lineColours(page, kNewGameLines[2], [kMenuHighlight]))[0] > human + 20, kStepMs,
                    `${at}: a tap on RIGHT: HUMAN highlights it and makes him the computer`);
        for (let i = 0; i < 3; ++i) {
          await tap(await line(kNewGameLines[2]));
          await sleep(200);
        }
        await until(async () => Math.abs((await lineColours(page, kNewGameLines[2], [kMenuHighlight]))[0] - human) < 10,
                    kStepMs, `${at}: three taps more: HUMAN again`);
        await tap(await line(kNewGameLines[0]));
      } else {
        await tap(ok);
        await until(() => menuOn(page, kNewGameLines, 1), kStepMs, `${at}: OK opens the new-game menu`);
        await tap(ok);
      }
      await until(() => matchAtStart(page), kStepMs, `${at}: the match starts`);
      // Two fingers at once: the left player's strip high, the right player's low.
      const up1 = await page.centre('#strip1', 0.2), down2 = await page.centre('#strip2', 0.8);
      await page.touch('touchStart', [up1, down2]);
      await sleep(350);
      await page.touch('touchEnd');
      await sleep(100);
      const top1 = await paddleTop(page, 53, kPlayer1), top2 = await paddleTop(page, 263, kPlayer2);
      assert.ok(top1 > 0 && top1 < kRestRow - 10, `${at}: the left paddle went up: ${top1}`);
      assert.ok(top2 > kRestRow + 10, `${at}: the right paddle went down: ${top2}`);
      const view = await page.evaluate('[scrollX, scrollY, visualViewport.scale].join()');
      assert.strictEqual(view, '0,0,1', `${at}: nothing scrolled or zoomed`);
      if (w === 1024) {
        // Esc and Y cancel the match; the right side made the computer with the right strip
        // and OK; in that match only the left player's controls show.
        await tap(await page.centre('#buttons [data-code=Escape]'));
        await until(async () => (await white(page, 110, 80, 210, 87)) > 40, kStepMs, 'CANCEL GAME? shown');
        await tap(await page.centre('#buttons [data-code=KeyY]'));
        await until(() => menuOn(page, kMainLines, 1), kStepMs, 'Y: the main menu');
        await tap(ok);
        await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the new-game menu');
        const down = await page.centre('#strip2', 0.8), up = await page.centre('#strip2', 0.2);
        await tap(down);
        await tap(down);
        await until(() => menuOn(page, kNewGameLines, 3), kStepMs, 'the right strip moves the highlight');
        await tap(ok);
        await tap(up);
        await tap(up);
        await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'back on PLAY');
        await tap(ok);
        await page.waitFor(`document.getElementById('strip2').hidden && !document.getElementById('strip1').hidden`,
                           kStepMs, 'only the human player\'s controls in a match against the computer');
      }
      await page.send('Page.close');
    }
  } finally {
    await browser.close();
  }
}

// Gamepads, through a stand-in for the browser's (headless Chromium has none): the first
// pad drives the menus into a match, then plays the left paddle with its stick while a
// second pad, plugged in meanwhile, plays the right one with its d-pad; a pad pulled out
// lets go of what it held.
async function casePads(url) {
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage();
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source: `
      window.standIns = [];
      window.plug = i => {
        standIns[i] = {index: i, id: 'stand-in', connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0],
                       buttons: Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}))};
        window.dispatchEvent(new Event('gamepadconnected'));
      };
      window.button = (i, b, on) => { standIns[i].buttons[b] = {pressed: on, touched: on, value: on ? 1 : 0}; };
      navigator.getGamepads = () => standIns.slice();`});
    await page.navigate(url);
    await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the first picture');
    const press = async (i, b, holdMs = 80) => {
      await page.evaluate(`button(${i}, ${b}, true)`);
      await sleep(holdMs);
      await page.evaluate(`button(${i}, ${b}, false)`);
      await sleep(100);
    };
    const kSouth = 0, kDpadDown = 13;
    await page.evaluate('plug(0)');
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the main menu');
    await press(0, kSouth);
    await until(() => menuOn(page, kNewGameLines, 1), kStepMs, 'the south button chooses NEW GAME');
    await press(0, kSouth);
    await until(() => matchAtStart(page), kStepMs, 'and PLAY');
    await page.evaluate('plug(1)');
    // The left player's stick up past its dead zone, the right player's d-pad down.
    await page.evaluate('standIns[0].axes[1] = -0.9; button(1, 13, true)');
    await sleep(350);
    await page.evaluate('standIns[0].axes[1] = -0.2; button(1, 13, false)');
    await sleep(100);
    const top1 = await paddleTop(page, 53, kPlayer1), top2 = await paddleTop(page, 263, kPlayer2);
    assert.ok(top1 > 0 && top1 < kRestRow - 10, `the first pad's stick moved the left paddle up: ${top1}`);
    assert.ok(top2 > kRestRow + 10, `the second pad's d-pad moved the right paddle down: ${top2}`);
    assert.strictEqual(await paddleTop(page, 53, kPlayer1), top1, 'inside the dead zone the paddle stays');
    // The second pad pulled out with its d-pad held: the paddle stops.
    await page.evaluate(`button(1, ${kDpadDown}, true)`);
    await sleep(150);
    await page.evaluate('standIns.length = 1');
    await sleep(100);
    const stopped = await paddleTop(page, 263, kPlayer2);
    await sleep(300);
    assert.strictEqual(await paddleTop(page, 263, kPlayer2), stopped, 'a pad pulled out lets go');
    assert.deepStrictEqual(await page.evaluate('Module.vumo.pads()'), [0, null], 'the left place keeps its pad');
  } finally {
    await browser.close();
  }
}

// A run of the native program, headless, in a scratch copy of the data folder.
function runNative(dir, env) {
  const r = childProcess.spawnSync(kProgram, [], {
    cwd: dir, encoding: 'utf8', timeout: 60000,
    env: {...Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('VUMO_'))), VUMO_HEADLESS: '1', ...env},
  });
  if (r.status !== 0) throw new Error(`${kProgram} ${JSON.stringify(env)}: status ${r.status} ${r.error || ''}\n${r.stderr}`);
  return r;
}

// The page's pictures of a replay against the native program's, byte for byte: the shots
// the page took against native-<ms>.png in files.
async function sameAsNative(page, files, prefix, shots) {
  for (const ms of shots) {
    const native = readPng(path.join(files, `${prefix}-${ms}.png`));
    const rgba = await shotRgba(page, ms);
    assert.strictEqual(rgba.length, 320 * 200 * 4);
    let differ = 0, first = -1;
    for (let i = 0; i < 320 * 200; ++i) {
      const same = rgba[i * 4] === native.rgb[i * 3] && rgba[i * 4 + 1] === native.rgb[i * 3 + 1] &&
                   rgba[i * 4 + 2] === native.rgb[i * 3 + 2];
      if (!same && differ++ === 0) first = i;
    }
    assert.strictEqual(differ, 0, `${prefix} at ${ms} ms: ${differ} pixels differ, the first at (${first % 320}, ${Math.floor(first / 320)})`);
  }
}

// The native program's pictures of a recording in files at the shots' machine times.
function nativeShots(files, recording, prefix, shots) {
  fs.writeFileSync(path.join(files, 'shots.txt'), shots.map(ms => `${ms} shot ${prefix}-${ms}.png`).join('\n') + '\n');
  runNative(files, {VUMO_REPLAY: recording, VUMO_SCRIPT: 'shots.txt', VUMO_CAPTURE: '.'});
}

async function caseReplay(url, files) {
  // Played by the native program from a key script and recorded: through the menus into a
  // match, the paddles, a pause, a cancel declined and one taken, the menus again and EXIT.
  const script = [
    '300 tap ENTER', '600 tap ENTER', '1300 press A', '1300 press DOWN', '1800 release A', '1800 release DOWN',
    '1900 press CAPSLOCK', '2400 release CAPSLOCK', '2600 tap P', '3200 tap SPACE', '3600 press Z', '3600 press UP',
    '4100 release Z', '4100 release UP', '4500 tap ESC', '5000 tap N', '5600 tap ESC', '6000 tap Y', '7000 tap UP',
    '7300 tap ENTER',
  ].join('\n') + '\n';
  const shots = [250, 500, 1250, 1650, 2200, 2900, 3900, 4800, 5300, 6200, 7100];
  for (const f of fs.readdirSync(kDataDir)) fs.copyFileSync(path.join(kDataDir, f), path.join(files, f));
  fs.writeFileSync(path.join(files, 'keys.txt'), script);
  runNative(files, {VUMO_SCRIPT: 'keys.txt', VUMO_RECORD: 'run.rec', VUMO_BIOS_TICKS: '123456'});
  nativeShots(files, 'run.rec', 'native', shots);

  const browser = await Browser.launch();
  try {
    // The native recording in the page: the same pictures at the same machine times, in real
    // time (the run lasted 7.3 s), and a key starts its sound.
    let page = await browser.newPage();
    await page.navigate(`${url}?replay=files/run.rec&shots=${shots.join(',')}`);
    await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the replay starts');
    const startedAt = await page.evaluate('performance.now()');
    await page.tap('Space');
    await page.waitFor(`Module.vumo.shotCount === ${shots.length}`, 60000, 'every picture of the replay');
    await sameAsNative(page, files, 'native', shots);
    await page.waitFor('Module.vumo.done', kStepMs, 'the replay ends with the recorded run');
    const took = (await page.evaluate('performance.now()')) - startedAt;
    assert.ok(took > 6500, `the replay ran in real time: ${took.toFixed(0)} ms for a run of 7.3 s`);
    const audio = await page.evaluate('Module.vumo.audioStats()');
    assert.ok(audio.callbacks > 100 && audio.peak > 1000, `the replay's sound was played: ${JSON.stringify(audio)}`);
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), 0, 'a replay takes no keys');
    assert.deepStrictEqual(page.logs.filter(l => /diverged|not taken/.test(l)), [], 'the replay kept to the recording');
    await page.send('Page.close');

    // A run played in the page and saved with F9 replays alike natively and in the page.
    page = await browser.newPage();
    await page.navigate(url);
    await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the page');
    await page.tap('Enter');
    await sleep(300);
    await page.tap('Enter');
    await sleep(500);
    await page.key('KeyA', true);
    await page.key('ArrowDown', true);
    await sleep(400);
    await page.key('KeyA', false);
    await page.key('ArrowDown', false);
    await sleep(300);
    await page.tap('KeyP');
    await sleep(300);
    await page.tap('Space');
    await sleep(1500);
    // The recording reaches the page's files at least every half second of machine time.
    assert.ok(await page.evaluate('Module.vumo.machineMs') > 3400, 'the run lasted 3.4 s');
    await page.tap('F9');
    await page.waitFor('!!Module.vumo.saved', kStepMs, 'F9 saves the recording');
    const saved = Buffer.from(await page.evaluate('btoa(String.fromCharCode(...Module.vumo.saved))'), 'base64');
    fs.writeFileSync(path.join(files, 'page.rec'), saved);
    await page.send('Page.close');
    const pageShots = [400, 1200, 1800, 2400, 2900];
    nativeShots(files, 'page.rec', 'pagerun', pageShots);
    page = await browser.newPage();
    await page.navigate(`${url}?replay=files/page.rec&shots=${pageShots.join(',')}`);
    await page.waitFor(`window.Module && Module.vumo && Module.vumo.shotCount === ${pageShots.length}`, 60000,
                       'every picture of the page\'s recording');
    await sameAsNative(page, files, 'pagerun', pageShots);
    assert.deepStrictEqual(page.logs.filter(l => /diverged/.test(l)), [], 'the page\'s recording replayed as it was made');

    // The same recording dropped onto the page replays from a fresh start.
    await page.evaluate(`(() => {
      const dt = new DataTransfer();
      dt.items.add(new File([atob(${JSON.stringify(saved.toString('base64'))})], 'page.rec'));
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));
    })()`);
    await page.waitFor(`location.search === '?dropped=1' && window.Module && Module.vumo && Module.vumo.firstPicture > 0`,
                       kLoadMs, 'the dropped recording replays');
    assert.ok(await page.evaluate(`FS.readFile('/replay.rec').length`) === saved.length, 'the dropped recording is the replay');
  } finally {
    await browser.close();
  }
}

// The same page as its build with net play writes it (its bar shown), beside the test's
// files; its address.
function netPage(url, files) {
  copyNetPage(kPageDir, path.join(files, 'net'));
  return url.replace(/index\.html$/, 'files/net/index.html');
}

async function caseNet(url, files) {
  const browser = await Browser.launch();
  try {
    copyNetPage(kPageDir, path.join(files, 'plain'), false);
    const plain = await openPage(browser, url.replace(/index\.html$/, 'files/plain/index.html'));
    assert.strictEqual(await plain.evaluate(`document.getElementById('net').hidden`), true, 'no bar without net play');
    await plain.send('Page.close');
    const netUrl = netPage(url, files);
    const own = `ws://${new URL(url).host}/`;
    // relay=, the relay's address taken, and whether the bar says the one given is wrong.
    const relays = [
      ['?relay=wss://relay.example:9000', 'wss://relay.example:9000/', false],
      ['?relay=http://relay.example/rooms', 'ws://relay.example/rooms', false],
      ['?relay=javascript:alert(1)', own, true],
      ['?relay=wss://who:secret@relay.example', own, true],
      ['?relay=relay.example', own, true],
      ['', own, false],
    ];
    let page;
    for (const [query, address, wrong] of relays) {
      page = await openPage(browser, netUrl + query);
      assert.strictEqual(await page.evaluate('Module.vumo.net.relay'), address, `the relay of ${query || 'no relay='}`);
      const said = await page.evaluate(`document.getElementById('net-relay').textContent`);
      assert.ok(wrong ? /^relay= must be .*the page's own server is used\.$/.test(said) : said === `relay: ${address}`,
                `${query || 'no relay='}: "${said}"`);
      if (query) await page.send('Page.close');
    }
    // The bar stands above the picture, which fits below it.
    const [barBottom, canvasTop] = await page.evaluate(`[document.getElementById('net').getBoundingClientRect().bottom,
                                                         document.getElementById('canvas').getBoundingClientRect().top]`);
    assert.ok(canvasTop >= barBottom, `the picture (top ${canvasTop}) below the bar (bottom ${barBottom})`);
    // Letters typed into the field are the room's code, large beside it; the game sees none.
    await page.evaluate(`document.getElementById('net-code').focus()`);
    const keysBefore = await page.evaluate('Module.vumo.keyEvents');
    for (const c of 'ab1cDe') {
      const code = /[0-9]/.test(c) ? `Digit${c}` : `Key${c.toUpperCase()}`, vk = c.toUpperCase().charCodeAt(0);
      await page.send('Input.dispatchKeyEvent', {type: 'keyDown', code, key: c, text: c, windowsVirtualKeyCode: vk});
      await page.send('Input.dispatchKeyEvent', {type: 'keyUp', code, key: c, windowsVirtualKeyCode: vk});
    }
    assert.deepStrictEqual(await page.evaluate(`[document.getElementById('net-code').value, document.getElementById('net-shown').textContent,
                                                 Module.vumo.net.code]`), ['ABCD', 'ABCD', 'ABCD'], 'four letters, the code');
    assert.strictEqual(await page.evaluate('Module.vumo.keyEvents'), keysBefore, 'the game saw none of them');
    // JOIN opens the page as the joining side of the typed code's room, through the page's
    // own server, which has no relay: the page says so, alone at its menus again, and the
    // keys are the game's again.
    await page.evaluate(`document.getElementById('net-join').click()`);
    await page.waitFor(`location.search === '' && window.Module && Module.vumo && Module.vumo.net.notice && Module.vumo.firstPicture > 0`,
                       kLoadMs, 'the page alone again');
    const said = await page.evaluate('Module.vumo.net.notice');
    assert.strictEqual(said, `cannot reach the relay at ${new URL(url).host}`, 'why the net game did not begin');
    await page.evaluate(`document.getElementById('canvas').focus()`);
    await page.tap('ArrowDown');
    await until(() => menuOn(page, kMainLines, 2), kStepMs, 'the game takes its keys again');
    // A code of letters no room's code has, in the address: the page says so and starts nothing.
    const bad = await browser.newPage();
    await bad.navigate(netUrl + '?net=join&code=abci');
    const failed = await bad.waitFor('window.Module && Module.vumo && Module.vumo.failed', kLoadMs, 'the page stopped');
    assert.ok(/VUMO_JOIN=abci: takes a room code through the relay .*Check the room's code/.test(failed), failed);
  } finally {
    await browser.close();
  }
}

// --- Net play through a relay ------------------------------------------------------------

const kMatchBoundMs = 120000;  // a computer match ends within this (real time, on the machine's clock)
const kWindowEndMs = 900000;   // the window's key script ends the net game here, machine time: after the match
const kComputers = [1, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x02, 0, 0, 0, 0, 0, 0];  // both players the computer

// A vumo-relay on loopback (VUMO_RELAY_PROGRAM) with the options.
function startRelay(options) {
  if (!process.env.VUMO_RELAY_PROGRAM) throw new Error('VUMO_RELAY_PROGRAM names no relay');
  return harnessStartRelay(process.env.VUMO_RELAY_PROGRAM, options);
}

// A page of url with the given settings in its persistent storage (its program's first
// start from that page sees them): a replay that cannot be found stops the page before its
// program, so that nothing of a program's own settings is kept over them.
async function openWithSettings(browser, url, bytes) {
  const page = await browser.newPage();
  await page.navigate(url.replace(/\?.*$/, '') + '?replay=none.rec');
  await page.waitFor('window.Module && Module.vumo && Module.vumo.failed', kLoadMs, 'the page stopped before its program');
  await page.evaluate(`new Promise((resolve, reject) => {
    FS.writeFile('/store/vumo!.cfg', Uint8Array.from(${JSON.stringify(bytes)}));
    FS.syncfs(false, e => (e ? reject(e) : resolve(true)));
  })`);
  await page.navigate(url);
  await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture > 0', kLoadMs, 'the first picture');
  return page;
}

// HOST pressed on the page: the page again as the host of a new room; its code, as the bar shows it.
async function pressHost(page) {
  await page.evaluate(`document.getElementById('net-host').click()`);
  await page.waitFor(`location.search.includes('net=host') && window.Module && Module.vumo && Module.vumo.net.room`, kLoadMs,
                     'the room\'s code');
  const [code, shown] = await page.evaluate(`[Module.vumo.net.room, document.getElementById('net-shown').textContent]`);
  assert.strictEqual(shown, code, 'the bar shows the room\'s code');
  return code;
}

// The code typed into the bar's field, then JOIN (or WATCH).
async function pressJoin(page, code, button = 'net-join') {
  await page.evaluate(`(() => {
    const field = document.getElementById('net-code');
    field.value = ${JSON.stringify(code.toLowerCase())};
    field.dispatchEvent(new Event('input'));
    document.getElementById(${JSON.stringify(button)}).click();
  })()`);
}

// The page opened again as the net game its address says (net=...), its machine running.
async function inNetGame(page, net) {
  await page.waitFor(`location.search.includes(${JSON.stringify(net)}) && window.Module && Module.vumo && Module.vumo.started`,
                     kLoadMs, `the page in its net game (${net})`);
}

// The statistics screen: its white labels. The net game over before them fails at once.
async function statistics(page) {
  const alone = await page.evaluate(`location.search.indexOf('net=') < 0 && [Module.vumo.net.notice, document.getElementById('console').textContent]`);
  if (alone) throw new Error(`the net game ended before the statistics: ${alone}`);
  const points = [];
  for (let y = 40; y <= 44; ++y) for (let x = 140; x <= 180; ++x) points.push([x, y]);
  return (await page.probe(points)).filter(p => p.every(v => v >= 240)).length > 20;
}

// The page's recording of its net game, once its program has ended: its own file, or the
// one the page alone again has.
async function recordingOf(page) {
  await page.waitFor('window.Module && Module.vumo && (Module.vumo.done || Module.vumo.net.recording)', kStepMs, 'the program ended');
  const own = await page.evaluate(`Module.vumo.net.ended === null && !Module.vumo.net.recording && Array.from(FS.readFile('/run.rec'))`);
  if (own) return Buffer.from(own);
  await page.waitFor(`location.search.indexOf('net=') < 0 && window.Module && Module.vumo && Module.vumo.net.recording`, kLoadMs,
                     'the page alone again, with the net game\'s recording');
  return Buffer.from(await page.evaluate('Module.vumo.net.recording'), 'utf8');
}

// The host page's player: a key pressed and let go at once (the machine spaces its changes).
async function press(page, code) {
  await page.key(code, true);
  await page.key(code, false);
}

async function caseNetMatch(url, files) {
  // Two pages, each in a browser of its own, meet through a relay by the host's room code
  // and play a match of two computers to the statistics screen, each on its machine's own
  // clock (as fast as both can); a third page watches, from once the match has begun. The
  // host's player answers N and leaves by EXIT, which ends the game on all three, with the
  // same recording.
  const netUrl = netPage(url, files);
  const relay = await startRelay(['--rate', '100000', '--byte-rate', '1000000000']);
  const browsers = [];
  try {
    for (let i = 0; i < 3; ++i) browsers.push(await Browser.launch());
    const query = `?relay=${encodeURIComponent(relay.url)}&clock=machine`;
    const host = await openWithSettings(browsers[0], netUrl + query, kComputers);
    const code = await pressHost(host);
    assert.deepStrictEqual(await host.evaluate(`Array.from(FS.readFile('/data/vumo!.cfg'))`), kComputers, 'the host\'s settings');
    const join = await openPage(browsers[1], netUrl + query);
    await pressJoin(join, code);
    await inNetGame(join, `net=join&code=${code}`);
    assert.strictEqual(await join.evaluate(`document.getElementById('net-shown').textContent`), code, 'the joining page shows the room');
    for (const page of [host, join]) await until(() => menuOn(page, kMainLines, 1), kLoadMs, 'the menus on both');
    await press(host, 'Enter');
    await until(() => menuOn(host, kNewGameLines, 1), kStepMs, 'the new-game menu');
    await press(host, 'Enter');
    const watch = await openPage(browsers[2], netUrl + query);
    await pressJoin(watch, code, 'net-watch');
    await inNetGame(watch, `net=watch&code=${code}`);
    for (const page of [host, join, watch]) await until(() => statistics(page), kMatchBoundMs, 'the statistics on all three');
    await press(host, 'KeyN');
    for (const page of [host, join]) await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the menus again on both');
    await press(host, 'ArrowUp');
    await until(() => menuOn(host, kMainLines, 4), kStepMs, 'the highlight on EXIT');
    await press(host, 'Enter');
    const [a, b, c] = [await recordingOf(host), await recordingOf(join), await recordingOf(watch)];
    assert.ok(a.length > 1000, `a recording of the match: ${a.length} bytes`);
    assert.ok(a.equals(b), 'the two pages\' recordings are the same, byte for byte');
    assert.ok(a.equals(c), 'the watching page\'s recording is theirs, byte for byte');
    for (const page of [host, join, watch]) assert.ok(!page.logs.some(l => l.startsWith('exception')), page.logs.join('\n'));
    assert.ok(/room 1 opened/.test(relay.log()) && !relay.log().includes(code), relay.log());
  } finally {
    for (const b of browsers) await b.close();
    await relay.stop();
  }
}

async function caseNetWindow(url, files) {
  // A page joins the room of a native program (headless, a key script through the menus into
  // a match of two computers, ended by the script) and plays it to the statistics screen:
  // the two recordings are the same, byte for byte. The host's end is not the page's own:
  // the page is alone again, at its menus, and has the net game's recording.
  const netUrl = netPage(url, files);
  const relay = await startRelay(['--rate', '100000', '--byte-rate', '1000000000']);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vumo-netwindow-'));
  let window = null;
  const browser = await Browser.launch();
  try {
    fs.writeFileSync(path.join(dir, 'vumo!.cfg'), Buffer.from(kComputers));
    fs.writeFileSync(path.join(dir, 'keys.txt'), `40 tap ENTER 20\n80 tap ENTER 20\n${kWindowEndMs} end\n`);
    let err = '';
    window = childProcess.spawn(kProgram, [], {
      cwd: dir, stdio: ['ignore', 'ignore', 'pipe'],
      env: {...process.env, VUMO_HOST: '1', VUMO_RELAY: relay.address, VUMO_SCRIPT: path.join(dir, 'keys.txt'),
            VUMO_RECORD: path.join(dir, 'net.rec'), TMPDIR: dir},
    });
    window.stderr.on('data', d => { err += d; });
    const windowEnded = new Promise(resolve => window.once('exit', status => resolve(status)));
    let code = null;
    await until(async () => (code = (/vumo: room code ([A-Z]+):/.exec(err) || [])[1]), kLoadMs, 'the window\'s room code');
    const page = await openPage(browser, `${netUrl}?relay=${encodeURIComponent(relay.url)}&clock=machine`);
    await pressJoin(page, code);
    await inNetGame(page, 'net=join');
    await until(() => statistics(page), kMatchBoundMs, 'the statistics in the page');
    assert.strictEqual(await windowEnded, 0, err);
    await page.waitFor(`location.search.indexOf('net=') < 0 && window.Module && Module.vumo && Module.vumo.firstPicture > 0`,
                       kLoadMs, 'the page alone again');
    const [notice, recording] = await page.evaluate('[Module.vumo.net.notice, Module.vumo.net.recording]');
    assert.ok(/the other player ended the game/i.test(notice), notice);
    assert.ok(recording && recording.length > 1000, 'the net game\'s recording kept');
    assert.ok(Buffer.from(recording, 'utf8').equals(fs.readFileSync(path.join(dir, 'net.rec'))),
              'the page\'s recording is the window\'s, byte for byte');
    await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the menus of the page alone');
  } finally {
    await browser.close();
    if (window && window.exitCode === null) window.kill('SIGKILL');
    await relay.stop();
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

async function caseNetLost(url, files) {
  // Two pages in a net game on the real clock; the relay goes (killed: no word from it).
  // Each page says so and is alone again at its menus.
  const netUrl = netPage(url, files);
  const relay = await startRelay([]);
  const browsers = [];
  try {
    for (let i = 0; i < 2; ++i) browsers.push(await Browser.launch());
    const query = `?relay=${encodeURIComponent(relay.url)}`;
    const host = await openPage(browsers[0], netUrl + query);
    const code = await pressHost(host);
    const join = await openPage(browsers[1], netUrl + query);
    await pressJoin(join, code);
    await inNetGame(join, 'net=join');
    for (const page of [host, join]) await until(() => menuOn(page, kMainLines, 1), kLoadMs, 'the net game\'s menus on both');
    await relay.stop();
    for (const page of [host, join]) {
      await page.waitFor(`location.search.indexOf('net=') < 0 && window.Module && Module.vumo && Module.vumo.firstPicture > 0`,
                         kLoadMs, 'the page alone again');
      assert.strictEqual(await page.evaluate('Module.vumo.net.notice'), 'the relay went away');
      await until(() => menuOn(page, kMainLines, 1), kStepMs, 'the menus of the page alone');
    }
  } finally {
    for (const b of browsers) await b.close();
    await relay.stop();
  }
}

const kCases = {
  match: caseMatch, keys: caseKeys, hidden: caseHidden, settings: caseSettings, replay: caseReplay, sizes: caseSizes,
  start: caseStart, touch: caseTouch, pads: casePads, idle: caseIdle, net: caseNet, sound: caseSound, netmatch: caseNetMatch,
  netwindow: caseNetWindow, netlost: caseNetLost,
};

(async () => {
  const run = kCases[kCase];
  if (!run || !kPageDir || !kDataDir || ((kCase === 'replay' || kCase === 'netwindow') && !kProgram)) {
    console.error('usage: node page_test.js match|keys|hidden|idle|sound|settings|replay|sizes|start|touch|pads|net|netmatch|netwindow|netlost <page folder> <data folder> [<vumo program>]');
    process.exit(2);
  }
  const files = fs.mkdtempSync(path.join(os.tmpdir(), 'vumo-files-'));
  const server = await serve({'/': kPageDir, '/files/': files});
  try {
    await run(`${server.url}/index.html`, files);
    console.log(`browser ${kCase}: passed`);
  } catch (e) {
    console.error(`browser ${kCase}: FAILED\n${e.stack || e}`);
    process.exitCode = 1;
  } finally {
    server.close();
    fs.rmSync(files, {recursive: true, force: true});
  }
})();
