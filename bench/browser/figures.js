// The page's figures, measured in headless Chromium, each beside a floor measured in the
// same run (the floor and the page alternately, each in a fresh browser; processor time of
// every process of the browser):
//   - a match at 960 x 720 against a bare page that fills a 960 x 720 canvas 50 times a
//     second (floor.html), with the sound's underruns and its lag on the audio thread; and
//     the same against that floor playing a tone through the page's AudioWorklet (told); the
//     pauses of the page's audio in the match's silences and each sound's lag from the machine
//     to the worklet, after a pause and with the audio running;
//   - the idle main menu against about:blank, before a key and after one (the sound started),
//     and hidden;
//   - pictures a second in a match at every screen size from 320 x 240 to 3840 x 2160 at
//     density 1 to 3;
//   - the page's size, against 1 MB.
//   node bench/browser/figures.js [<page folder>] [--quick] [--only=size,match,match-sound,idle,keyed,hidden,sizes]
//   (the page folder by default build/web/page; --quick: one short round of each)
// Depends on: tests/browser/harness.js, floor.html, the page (tools/web-build.sh), /proc.
// Owns: no globals.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {Browser, serve, sleep} = require('../../tests/browser/harness');

const args = process.argv.slice(2);
const kQuick = args.includes('--quick');
const kOnly = (args.find(a => a.startsWith('--only=')) || '--only=size,match,match-sound,idle,keyed,hidden,sizes').slice(7).split(',');
const kPageDir = path.resolve(args.find(a => !a.startsWith('--')) || path.join(__dirname, '../../build/web/page'));
const kRounds = kQuick ? 1 : 3;       // floor and page measured alternately this many times
const kMeasureMs = kQuick ? 4000 : 10000;
const kSettleMs = 2000;               // after the setup, before the measurement (the sizes)
// The match and the idle page (and their floors alike) are measured once the page's start is
// over: the hint on the keys gone (8 s), the watch for a first gamepad ended (10 s), the
// program's optimised compile done (the browser compiles it for some 5 s after its start,
// half a percent of a core beside a match).
const kStartOverMs = 12000;
// The idle shares are a few tenths of a percent: counted over a longer time (the kernel counts in
// hundredths of a second).
const kIdleMeasureMs = kQuick ? 4000 : 30000;
const kTicks = Number(childProcess.execSync('getconf CLK_TCK').toString());
const kLimits = {match: 1.15, 'match-sound': 1.15, idle: 2, keyed: 2, hidden: 1.5};
const kMaxBytes = 1000000;

// Processor time of the processes, their reaped children included, in seconds.
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);  // utime stime cutime cstime
    } catch (e) {
      // it ended: its time is its parent's now
    }
  }
  return ticks / kTicks;
}

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

const pct = x => `${(100 * x).toFixed(2)}%`;

// One measurement in a fresh browser: setup(page) brings the page where it is measured;
// returns {share, ...what after(page, before) says}.
async function measure({width, height, dpr = 1, setup, before = async () => ({}), after = async () => ({}), ms = kMeasureMs,
                        settle = kSettleMs}) {
  const browser = await Browser.launch({width, height});
  try {
    const page = await browser.newPage();
    await page.screenSize(width, height, dpr);
    await setup(page);
    await sleep(settle);
    const b = await before(page);
    const cpu0 = cpuSeconds(browser.pids()), t0 = Date.now();
    await sleep(ms);
    const cpu1 = cpuSeconds(browser.pids()), t1 = Date.now();
    return {share: (cpu1 - cpu0) / ((t1 - t0) / 1000), seconds: (t1 - t0) / 1000, ...(await after(page, b, (t1 - t0) / 1000))};
  } finally {
    await browser.close();
  }
}

const started = 'window.Module && Module.vumo && Module.vumo.firstPicture > 0';

async function openGame(page, url) {
  await page.navigate(url);
  await page.waitFor(started, 15000, 'the first picture');
}

// From the menus into a match of two humans ("NEW GAME", "PLAY"); the first key starts the
// sound, as a player's does. The match plays on by itself.
async function openMatch(page, url) {
  await openGame(page, url);
  await page.tap('Enter');
  await sleep(500);
  await page.tap('Enter');
}

// Another tab in front of the page.
async function hide(page) {
  const {targetId} = await page.browser.send('Target.createTarget', {url: 'about:blank'});
  await page.browser.send('Target.activateTarget', {targetId});
  await page.send('Emulation.setFocusEmulationEnabled', {enabled: false});
  await page.waitFor(`document.visibilityState === 'hidden'`, 5000, 'the page hidden');
}

const gameStats = `(() => {
  const V = Module.vumo;
  return {frames: V.frames, ms: V.machineMs, audio: V.audioStats(), lag: V.audioLag.length, starved: V.audioStarved,
          canvas: V.rect.w + 'x' + V.rect.h, worklet: !!(V.audio && V.audio.node instanceof AudioWorkletNode),
          at: performance.now()};
})()`;

// Each sound's lag from the machine's onset (after a silence) to the worklet's playing it,
// in ms, since page time `from`: {resumed: [...], running: [...]}, resumed the sounds that
// resumed the paused audio. A sound heard is paired with the last onset before it.
const onsetLags = from => `(() => {
  const V = Module.vumo, out = {resumed: [], running: []};
  for (const h of V.heard) {
    if (h < ${from}) continue;
    let o = null;
    for (const x of V.onsets) if (x.at <= h) o = x;
    if (o && o.at >= ${from} && h - o.at < 500) out[o.resumed ? 'resumed' : 'running'].push(h - o.at);
  }
  return out;
})()`;
const ms = xs => (xs.length ? `${median(xs).toFixed(1)} ms (${Math.min(...xs).toFixed(1)} to ${Math.max(...xs).toFixed(1)}, ${xs.length})` : 'none');

// The floor and the page alternately; prints both, each round's and their medians' ratio.
async function pair(name, floor, game, describe = () => '') {
  const floors = [], games = [];
  for (let i = 0; i < kRounds; ++i) {
    const f = await measure(floor);
    const g = await measure(game);
    floors.push(f.share);
    games.push(g.share);
    console.log(`  ${name} round ${i + 1}: floor ${pct(f.share)}, page ${pct(g.share)}, ${(g.share / f.share).toFixed(2)}x ${describe(g)}`);
  }
  const ratio = median(games) / median(floors);
  console.log(`${name}: page ${pct(median(games))} of one core, floor ${pct(median(floors))}: ${ratio.toFixed(2)}x ` +
              `(at most ${kLimits[name]}x: ${ratio <= kLimits[name] ? 'holds' : 'FAILS'})`);
  return ratio;
}

(async () => {
  let bytes = 0, gzipped = 0;
  for (const f of fs.readdirSync(kPageDir)) {
    const data = fs.readFileSync(path.join(kPageDir, f));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, {level: 9}).length;
    console.log(`  ${f}: ${data.length} bytes`);
  }
  console.log(`page size: ${bytes} bytes (${(bytes / 1048576).toFixed(2)} MiB; ${gzipped} bytes gzipped), ` +
              `${(bytes / kMaxBytes).toFixed(2)} of 1 MB (${bytes < kMaxBytes ? 'holds' : 'FAILS'})`);

  const server = await serve({'/': kPageDir, '/floor/': __dirname});
  const url = `${server.url}/index.html`;
  try {
    // A match at 960 x 720 against the bare page filling its canvas.
    if (kOnly.includes('match')) await pair('match', {
      width: 960, height: 720, settle: kStartOverMs, setup: page => page.navigate(`${server.url}/floor/floor.html`),
    }, {
      width: 960, height: 720, settle: kStartOverMs, setup: page => openMatch(page, url),
      before: page => page.evaluate(gameStats),
      after: async (page, b, s) => {
        const a = await page.evaluate(gameStats);
        const lags = await page.evaluate(`Module.vumo.audioLag.slice(${b.lag})`);
        const onsets = await page.evaluate(onsetLags(b.at));
        return {
          pauses: (a.audio.pauses - b.audio.pauses) / s, resumed: onsets.resumed, running: onsets.running,
          canvas: a.canvas, pictures: (a.frames - b.frames) / s, machine: (a.ms - b.ms) / 1000 / s,
          underruns: a.audio.underruns - b.audio.underruns, cutBacks: a.audio.cutBacks - b.audio.cutBacks,
          worklet: a.worklet, starvedMs: (a.starved - b.starved) / 48, lagMs: lags.length ? median(lags) / 48 : NaN,
        };
      },
    }, g => `(canvas ${g.canvas}, ${g.pictures.toFixed(1)} pictures/s, machine ${g.machine.toFixed(3)}x real time; ` +
            `sound: ${g.underruns} underruns, ${g.cutBacks} cut-backs, ` +
            `${g.worklet ? `worklet queue median ${g.lagMs.toFixed(1)} ms, ${g.starvedMs.toFixed(1)} ms of silence` : 'script processor'}; ` +
            `${g.pauses.toFixed(1)} pauses a second; a sound's lag to the worklet after a pause ${ms(g.resumed)}, ` +
            `the audio running ${ms(g.running)})`);

    // The same match against the floor that also plays a tone through the page's AudioWorklet
    // after a key: what the sound's path costs apart from the game (told, not held to a target).
    if (kOnly.includes('match-sound')) await pair('match-sound', {
      width: 960, height: 720, settle: kStartOverMs, setup: async page => {
        await page.navigate(`${server.url}/floor/floor.html?sound=1`);
        await page.waitFor('!!window.floor', 15000, 'the floor page');
        await page.tap('Enter');
        await page.waitFor('floor.sound > 10', 15000, 'the floor\'s tone');
      },
    }, {width: 960, height: 720, settle: kStartOverMs, setup: page => openMatch(page, url)});

    // The idle main menu against about:blank, shown and hidden.
    const idle = {width: 800, height: 600, settle: kStartOverMs, ms: kIdleMeasureMs};
    const blank = {...idle, setup: page => page.navigate('about:blank')};
    const menu = {...idle, setup: page => openGame(page, url)};
    if (kOnly.includes('idle')) await pair('idle', blank, menu);
    // The same menu after a key (Down, Up: the sound started, the highlight back on its line).
    const keyed = {...idle, setup: async page => {
      await openGame(page, url);
      await page.tap('ArrowDown');
      await sleep(300);
      await page.tap('ArrowUp');
    }};
    if (kOnly.includes('keyed')) await pair('keyed', blank, keyed);
    const hidden = m => ({...m, setup: async page => { await m.setup(page); await hide(page); }});
    if (kOnly.includes('hidden')) await pair('hidden', hidden(blank), hidden(menu));

    // Pictures a second in a match at every size and density.
    const sizes = [[320, 240], [800, 600], [1280, 720], [1920, 1080], [2560, 1440], [3840, 2160]];
    let worst = Infinity;
    for (const [w, h] of kOnly.includes('sizes') ? sizes : []) {
      const line = [];
      for (const dpr of [1, 2, 3]) {
        const r = await measure({
          width: w, height: h, dpr, ms: kQuick ? 2000 : 4000, setup: page => openMatch(page, url),
          before: page => page.evaluate(gameStats),
          after: async (page, b, s) => {
            const a = await page.evaluate(gameStats);
            return {canvas: a.canvas, pictures: (a.frames - b.frames) / s};
          },
        });
        worst = Math.min(worst, r.pictures);
        line.push(`@${dpr} ${r.pictures.toFixed(1)}/s (canvas ${r.canvas}, ${pct(r.share)})`);
      }
      console.log(`  ${w}x${h}: ${line.join(', ')}`);
    }
    if (kOnly.includes('sizes')) console.log(`pictures a second in a match, every size and density: at least ${worst.toFixed(1)} (50 wanted: ` +
                `${worst >= 49 ? 'holds' : 'FAILS'})`);
  } finally {
    server.close();
  }
})().catch(e => {
  console.error(e.stack || e);
  process.exit(1);
});
