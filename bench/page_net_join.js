// The page's net play, from the room code typed to the first shared picture, on loopback:
// two headless Chromiums, one page hosting a room on a vumo-relay of its own, the other
// typing the room's code and pressing JOIN; both on the real clock. Each round gives the
// time from the press to the joining page's first picture of the net game, in its parts
// (the page opened again, its program loaded and connecting, the relay's welcome, the
// host's start come and the machine built, its first picture drawn), beside the floor
// measured in the same round: the same page opened alone, to its first picture. Then the
// last round's two pages play on for kPlayMs in a match (its two players idle) through the
// relay at its default limits: the messages and bytes a second each page sends, against
// the relay's --rate and --byte-rate, and whether the room stood.
//   node bench/page_net_join.js [<page folder>] [rounds]
//   (the page folder by default build/web/page; the relay build/relay/vumo-relay, or
//   VUMO_RELAY_PROGRAM)
// Depends on: tests/browser/harness.js, the page (tools/web-build.sh or the tests' build),
// vumo-relay. Owns: no globals.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {Browser, serve, sleep, startRelay, copyNetPage} = require('../tests/browser/harness');

const args = process.argv.slice(2);
const kPageDir = path.resolve(args[0] || path.join(__dirname, '../build/web/page'));
const kRounds = Number(args[1] || 5);
const kRelay = process.env.VUMO_RELAY_PROGRAM || path.join(__dirname, '../build/relay/vumo-relay');
const kBoundMs = 2000;     // the figure holds under this
const kWaitMs = 15000;     // any step shows within this
const kPlayMs = 20000;     // the real-time game through the relay's default limits
const kRate = 500, kByteRate = 524288;  // the relay's defaults (docs/relay.md)

async function waitFor(page, expression, what) {
  return page.waitFor(expression, kWaitMs, what);
}

function median(values) {
  const v = values.slice().sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

(async () => {
  // The page as its build with net play writes it: its bar shown.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vumo-netjoin-'));
  copyNetPage(kPageDir, dir);
  const server = await serve({'/': dir});
  const relay = await startRelay(kRelay);
  const browsers = [await Browser.launch(), await Browser.launch()];
  const totals = [], floors = [], parts = [];
  try {
    const address = `${server.url}/index.html?relay=${encodeURIComponent(relay.url)}`;
    for (let round = 1; round <= kRounds; ++round) {
      // The floor: the page alone, opened afresh, to its first picture.
      const alone = await browsers[1].newPage();
      await alone.navigate(address);
      await waitFor(alone, 'window.Module && Module.vumo && Module.vumo.firstPicture > 0', 'the page alone');
      const floor = await alone.evaluate('Module.vumo.firstPicture');
      await alone.send('Page.close');
      // The host's room.
      const host = await browsers[0].newPage();
      await host.navigate(address);
      await waitFor(host, 'window.Module && Module.vumo && Module.vumo.firstPicture > 0', 'the host page');
      await host.evaluate(`document.getElementById('net-host').click()`);
      await waitFor(host, `location.search.includes('net=host') && window.Module && Module.vumo && Module.vumo.net.room`, 'the room');
      const code = await host.evaluate('Module.vumo.net.room');
      // The code typed, JOIN pressed: to the joining page's first picture of the net game.
      const join = await browsers[1].newPage();
      await join.navigate(address);
      await waitFor(join, 'window.Module && Module.vumo && Module.vumo.firstPicture > 0', 'the joining page');
      await join.evaluate(`(() => {
        const field = document.getElementById('net-code');
        field.value = ${JSON.stringify(code)};
        field.dispatchEvent(new Event('input'));
        document.getElementById('net-join').click();
      })()`);
      await waitFor(join, `location.search.includes('net=join') && window.Module && Module.vumo && Module.vumo.firstPicture > 0`,
                    'the first shared picture');
      const t = await join.evaluate('({pressed: Module.vumo.net.pressedAt, ...Module.vumo.net.stamps, picture: Module.vumo.firstPicture})');
      const p = {
        'the page opened again': -t.pressed,
        'its program loaded, connecting': t.asked,
        'the relay\'s welcome': t.welcome - t.asked,
        'the host\'s start, the machine built': t.started - t.welcome,
        'its first picture drawn': t.picture - t.started,
      };
      const total = t.picture - t.pressed;
      totals.push(total);
      floors.push(floor);
      parts.push(p);
      console.log(`  round ${round}: ${total.toFixed(0)} ms (` +
                  Object.entries(p).map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', ') +
                  `); the page alone ${floor.toFixed(0)} ms, ${(total / floor).toFixed(2)}x`);
      if (round === kRounds) {
        // A match on the real clock: the game's own rate of messages.
        await sleep(500);
        for (const down of [true, false]) await host.key('Enter', down);
        await sleep(500);
        for (const down of [true, false]) await host.key('Enter', down);
        const before = await Promise.all([host, join].map(q => q.evaluate('[Module.vumo.relay.sent, Module.vumo.relay.sentBytes]')));
        await sleep(kPlayMs);
        const after = await Promise.all([host, join].map(q => q.evaluate('[Module.vumo.relay.sent, Module.vumo.relay.sentBytes, location.search.includes("net=")]')));
        ['host', 'joining page'].forEach((who, i) => {
          const rate = (after[i][0] - before[i][0]) * 1000 / kPlayMs, bytes = (after[i][1] - before[i][1]) * 1000 / kPlayMs;
          console.log(`the ${who} in a match on the real clock: ${rate.toFixed(0)} messages a second (${(rate / kRate).toFixed(3)} ` +
                      `of the relay's --rate ${kRate}), ${bytes.toFixed(0)} bytes a second (${(bytes / kByteRate).toFixed(4)} of its ` +
                      `--byte-rate ${kByteRate}); ${after[i][2] ? 'still in the net game' : 'THE NET GAME ENDED'} after ${kPlayMs / 1000} s`);
        });
      }
      await join.send('Page.close');
      await host.send('Page.close');
      await sleep(300);
    }
  } finally {
    for (const b of browsers) await b.close();
    await relay.stop('SIGTERM');
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
  const total = median(totals), floor = median(floors);
  const medianParts = Object.keys(parts[0]).map(k => `${k} ${median(parts.map(p => p[k])).toFixed(0)}`);
  console.log(`from the room code typed to the first shared picture: ${total.toFixed(0)} ms (median of ${kRounds}: ` +
              `${medianParts.join(', ')} ms); the page alone to its first picture ${floor.toFixed(0)} ms, ` +
              `${(total / floor).toFixed(2)}x; under ${kBoundMs} ms: ${total < kBoundMs ? 'holds' : 'DOES NOT HOLD'}`);
})().catch(e => {
  console.error(e.stack || e);
  process.exit(1);
});
