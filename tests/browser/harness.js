// The browser tests' harness: a static file server on the loopback address, Debian's
// Chromium started headless and driven through its DevTools protocol over a pipe (no
// driver library: a few commands of the protocol are all the tests need), keys pressed as
// a player presses them, and the canvas read back pixel by pixel; for net play, a relay on
// loopback and the page with its net bar.
// Depends on: Node's child_process, fs, http, os, path; Chromium (VUMO_CHROMIUM, else
// chromium on the path). Owns: no globals.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const kLaunchTimeoutMs = 20000;  // Chromium answers its first command within this
const kCommandTimeoutMs = 30000;  // any later command within this
const kPollMs = 20;               // how often waitFor looks again

function sleep(ms) {
  return new Promise(resolve => setTimeout(resolve, ms));
}

// --- The file server ---------------------------------------------------------------------

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png', '.css': 'text/css'};

// Serves each folder of mounts ({'/': dir, '/files/': dir}) on 127.0.0.1 at a free port,
// each answer with the given headers too; resolves to {url, close(), missing}, missing the
// paths it had no file for.
function serve(mounts, headers = {}) {
  const missing = [];
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    const prefix = prefixes.find(p => urlPath.startsWith(p));
    let file = null;
    if (prefix !== undefined) {
      const root = path.resolve(mounts[prefix]);
      const rel = urlPath.slice(prefix.length) || 'index.html';
      const full = path.resolve(root, rel);
      if (full.startsWith(root + path.sep) && fs.existsSync(full) && fs.statSync(full).isFile()) file = full;
    }
    if (!file) {
      missing.push(urlPath);
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-store',
                        ...headers});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise(resolve => {
    server.listen(0, '127.0.0.1', () => {
      resolve({url: `http://127.0.0.1:${server.address().port}`, close: () => server.close(), missing});
    });
  });
}

// --- Chromium and its DevTools protocol ----------------------------------------------------

function chromiumPath() {
  if (process.env.VUMO_CHROMIUM) return process.env.VUMO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on the path (tools/setup.sh installs it)');
}

class Browser {
  // Starts Chromium headless with a fresh profile (or the given one, kept between launches).
  static async launch({profileDir = null, width = 800, height = 600} = {}) {
    const ownProfile = profileDir === null;
    if (ownProfile) profileDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vumo-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-default-browser-check',
      `--user-data-dir=${profileDir}`, `--window-size=${width},${height}`, '--remote-debugging-pipe', 'about:blank',
    ];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    const proc = childProcess.spawn(chromiumPath(), args, {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const b = new Browser(proc, ownProfile ? profileDir : null);
    await b.send('Target.getTargets', {}, null, kLaunchTimeoutMs);
    return b;
  }

  constructor(proc, ownProfile) {
    this.proc = proc;
    this.ownProfile = ownProfile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = false;
    proc.stderr.on('data', d => {
      this.stderr = (this.stderr + d).slice(-20000);
    });
    proc.on('exit', () => {
      this.exited = true;
      for (const p of this.pending.values()) p.reject(new Error('chromium ended: ' + this.stderr.slice(-2000)));
      this.pending.clear();
    });
    let buffered = Buffer.alloc(0);
    proc.stdio[4].on('data', chunk => {
      buffered = Buffer.concat([buffered, chunk]);
      let end;
      while ((end = buffered.indexOf(0)) >= 0) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
  }

  dispatch(m) {
    if (m.id !== undefined) {
      const p = this.pending.get(m.id);
      if (!p) return;
      this.pending.delete(m.id);
      if (m.error) p.reject(new Error(`${p.method}: ${m.error.message}`));
      else p.resolve(m.result);
      return;
    }
    for (const l of this.listeners) l(m);
  }

  // One command of the protocol, for the browser (sessionId null) or a page's session.
  send(method, params = {}, sessionId = null, timeoutMs = kCommandTimeoutMs) {
    if (this.exited) return Promise.reject(new Error('chromium has ended'));
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`${method}: no answer within ${timeoutMs} ms`));
      }, timeoutMs);
      this.pending.set(id, {
        method,
        resolve: v => { clearTimeout(timer); resolve(v); },
        reject: e => { clearTimeout(timer); reject(e); },
      });
      this.proc.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async newPage() {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setFocusEmulationEnabled', {enabled: true});
    return page;
  }

  // The process ids of Chromium and all its children.
  pids() {
    const children = new Map();
    for (const name of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
        const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
        if (!children.has(ppid)) children.set(ppid, []);
        children.get(ppid).push(Number(name));
      } catch (e) {
        // it ended meanwhile
      }
    }
    const out = [];
    const todo = [this.proc.pid];
    while (todo.length) {
      const p = todo.pop();
      out.push(p);
      for (const c of children.get(p) || []) todo.push(c);
    }
    return out;
  }

  async close() {
    if (!this.exited) {
      const ended = new Promise(resolve => this.proc.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      await Promise.race([ended, sleep(5000)]);
      if (!this.exited) this.proc.kill('SIGKILL');
    }
    if (this.ownProfile) fs.rmSync(this.ownProfile, {recursive: true, force: true});
  }
}

// What a key sends: its DOM key value and Windows key code, by KeyboardEvent.code.
const kKeys = {
  KeyA: ['a', 65], KeyZ: ['z', 90], KeyY: ['y', 89], KeyN: ['n', 78], KeyP: ['p', 80],
  Escape: ['Escape', 27], Enter: ['Enter', 13], Space: [' ', 32], Tab: ['Tab', 9], Backspace: ['Backspace', 8],
  CapsLock: ['CapsLock', 20], ArrowUp: ['ArrowUp', 38], ArrowDown: ['ArrowDown', 40],
  ArrowLeft: ['ArrowLeft', 37], ArrowRight: ['ArrowRight', 39], PageDown: ['PageDown', 34],
  Home: ['Home', 36], End: ['End', 35], F1: ['F1', 112], F2: ['F2', 113], F3: ['F3', 114], F5: ['F5', 116],
  Slash: ['/', 191], Quote: ["'", 222], Digit1: ['1', 49], Digit2: ['2', 50], AltLeft: ['Alt', 18],
  ControlLeft: ['Control', 17], ShiftLeft: ['Shift', 16], MetaLeft: ['Meta', 91], KeyR: ['r', 82], KeyF: ['f', 70],
  Equal: ['=', 187], F9: ['F9', 120], F11: ['F11', 122], F12: ['F12', 123],
};

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.logs = [];
    browser.listeners.push(m => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled') {
        this.logs.push(m.params.args.map(a => a.value !== undefined ? a.value : a.description).join(' '));
      } else if (m.method === 'Runtime.exceptionThrown') {
        this.logs.push('exception: ' + JSON.stringify(m.params.exceptionDetails).slice(0, 2000));
      }
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async navigate(url) {
    await this.send('Page.navigate', {url});
  }

  async reload() {
    await this.send('Page.reload', {ignoreCache: true});
  }

  // The value of a JavaScript expression in the page (awaited when it is a promise).
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails).slice(0, 1000)}`);
    return r.result.value;
  }

  // Waits until the expression is true in the page; throws with what after timeoutMs.
  async waitFor(expression, timeoutMs, what) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      let v = false;
      try {
        v = await this.evaluate(expression);
      } catch (e) {
        // the page is loading
      }
      if (v) return v;
      if (Date.now() > until) throw new Error(`${what || expression}: not within ${timeoutMs} ms\n${this.logs.join('\n')}`);
      await sleep(kPollMs);
    }
  }

  async key(code, down, {autoRepeat = false, modifiers = 0} = {}) {
    const [key, vk] = kKeys[code];
    await this.send('Input.dispatchKeyEvent', {
      type: down ? 'rawKeyDown' : 'keyUp', code, key, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk,
      autoRepeat, modifiers,
    });
  }

  async tap(code, holdMs = 60) {
    await this.key(code, true);
    await sleep(holdMs);
    await this.key(code, false);
  }

  // The page as a screen of width x height CSS pixels at the given device pixel ratio.
  async screenSize(width, height, deviceScaleFactor = 1, mobile = false) {
    await this.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor, mobile});
  }

  // Fingers down, moved or up: points [[x, y], ...] in CSS pixels (all of them for a start
  // or a move; none for the end), as a touch screen reports them.
  async touch(type, points = []) {
    await this.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({x, y, id, radiusX: 4, radiusY: 4, force: 1})),
    });
  }

  // The centre of the element the selector finds, in CSS pixels, or null.
  async centre(selector, dy = 0.5) {
    return this.evaluate(`(() => {
      const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null;
      const r = e.getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height * ${dy}];
    })()`);
  }

  // The canvas's pixels at picture positions [[x, y], ...] (the centres of the game's
  // 320 x 200 pixels as the page scales them), each [r, g, b].
  probe(points) {
    return this.evaluate(`(() => {
      const r = Module.vumo.rect;
      const at = ${JSON.stringify(points)}.map(([x, y]) =>
        [Math.floor(r.x + (x + 0.5) * r.w / 320), Math.floor(r.y + (y + 0.5) * r.h / 200)]);
      // Only the box around the points is read back, from the page's own context (its canvas
      // may have handed its drawing to an offscreen side).
      const x0 = Math.min(...at.map(p => p[0])), y0 = Math.min(...at.map(p => p[1]));
      const w = Math.max(...at.map(p => p[0])) - x0 + 1, h = Math.max(...at.map(p => p[1])) - y0 + 1;
      const d = Module.vumo.ctx.getImageData(x0, y0, w, h).data;
      return at.map(([x, y]) => {
        const i = ((y - y0) * w + (x - x0)) * 4;
        return [d[i], d[i + 1], d[i + 2]];
      });
    })()`);
  }
}

// --- Net play's relay and page -------------------------------------------------------------

// A vumo-relay (the program's path) on loopback at a port of its own, with the options:
// resolves to {url, address, log(), stop(signal)}; stop ends it (SIGKILL by default: gone
// without a word) and waits for it.
async function startRelay(program, options = []) {
  const proc = childProcess.spawn(program, ['--port', '0', ...options], {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '', ended = false;
  proc.stderr.on('data', d => { log += d; });
  const exited = new Promise(resolve => proc.once('exit', () => { ended = true; resolve(); }));
  const until = Date.now() + 10000;
  let m;
  while (!(m = /listening on 127\.0\.0\.1 port (\d+)/.exec(log))) {
    if (ended || Date.now() > until) throw new Error(`the relay did not start: ${log}`);
    await sleep(10);
  }
  return {
    url: `ws://127.0.0.1:${m[1]}/`, address: `127.0.0.1:${m[1]}`, log: () => log,
    stop: async (signal = 'SIGKILL') => {
      if (!ended) proc.kill(signal);
      await exited;
    },
  };
}

// The page of pageDir copied into dir as its build with net play writes it (its bar shown),
// or, net false, as its build without it does (no bar).
function copyNetPage(pageDir, dir, net = true) {
  fs.mkdirSync(dir, {recursive: true});
  for (const f of fs.readdirSync(pageDir)) fs.copyFileSync(path.join(pageDir, f), path.join(dir, f));
  const html = path.join(dir, 'index.html');
  fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace(/data-net="[01]"/, `data-net="${net ? 1 : 0}"`));
}

module.exports = {Browser, Page, serve, sleep, startRelay, copyNetPage};
