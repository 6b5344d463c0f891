// The page's figures, measured in headless Chromium: its size (HTML, script, wasm, data
// packed in), the time from the start of the load to its first picture, and the processor
// time of a match in the page (every process of the browser) over 20 s of play.
//   node bench/browser/figures.js [<page folder>]   (default build/web/page)
// Depends on: tests/browser/harness.js, the page (tools/web-build.sh), /proc. Owns: no globals.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {Browser, serve, sleep} = require('../../tests/browser/harness');

const kPageDir = path.resolve(process.argv[2] || path.join(__dirname, '../../build/web/page'));
const kLoads = 5;         // fresh browsers, each loading the page once
const kMatchMs = 20000;   // the match measured
const kMatches = 3;       // matches measured, each in a fresh browser
const kSettleMs = 2000;   // play before the measurement starts
const kTicks = Number(childProcess.execSync('getconf CLK_TCK').toString());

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

(async () => {
  let bytes = 0, gzipped = 0;
  for (const f of fs.readdirSync(kPageDir)) {
    const data = fs.readFileSync(path.join(kPageDir, f));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, {level: 9}).length;
    console.log(`  ${f}: ${data.length} bytes`);
  }
  console.log(`page size: ${bytes} bytes (${(bytes / 1048576).toFixed(2)} MiB; ${gzipped} bytes gzipped)`);

  const server = await serve({'/': kPageDir});
  const url = `${server.url}/index.html`;
  try {
    const firsts = [];
    for (let i = 0; i < kLoads; ++i) {
      const browser = await Browser.launch();
      try {
        const page = await browser.newPage();
        await page.navigate(url);
        firsts.push(await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture', 15000, 'first picture'));
      } finally {
        await browser.close();
      }
    }
    console.log(`first picture after the load started: median ${median(firsts).toFixed(0)} ms ` +
                `(${firsts.map(t => t.toFixed(0)).join(', ')} ms in ${kLoads} fresh browsers)`);

    const shares = [];
    for (let i = 0; i < kMatches; ++i) {
      const browser = await Browser.launch();
      try {
        const page = await browser.newPage();
        await page.navigate(url);
        await page.waitFor('window.Module && Module.vumo && Module.vumo.firstPicture', 15000, 'first picture');
        // From the menus into a match of two humans ("NEW GAME", "PLAY"); the first key starts
        // the sound, as a player's does. Then the match plays on by itself.
        await page.tap('Enter');
        await sleep(500);
        await page.tap('Enter');
        await sleep(kSettleMs);
        const audio = await page.evaluate('Module.vumo.audio ? Module.vumo.audio.context.state : "none"');
        const [ms0, frames0] = await page.evaluate('[Module.vumo.machineMs, Module.vumo.frames]');
        const cpu0 = cpuSeconds(browser.pids()), t0 = Date.now();
        await sleep(kMatchMs);
        const cpu1 = cpuSeconds(browser.pids()), t1 = Date.now();
        const [ms1, frames1] = await page.evaluate('[Module.vumo.machineMs, Module.vumo.frames]');
        const share = (cpu1 - cpu0) / ((t1 - t0) / 1000);
        shares.push(share);
        console.log(`  match ${i + 1}: ${(100 * share).toFixed(1)}% of one core over ${((t1 - t0) / 1000).toFixed(1)} s ` +
                    `(${browser.pids().length} processes; machine time ${((ms1 - ms0) / 1000).toFixed(1)} s, ` +
                    `${frames1 - frames0} pictures drawn, audio ${audio})`);
      } finally {
        await browser.close();
      }
    }
    console.log(`a match in the page: median ${(100 * median(shares)).toFixed(1)}% of one core ` +
                `(every process of the browser, ${kMatchMs / 1000} s each, ${kMatches} fresh browsers, 800 x 600 window)`);
  } finally {
    server.close();
  }
})().catch(e => {
  console.error(e.stack || e);
  process.exit(1);
});
