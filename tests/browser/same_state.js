// The native build and the page's build (wasm32, under node) replay one recording to the same
// machine state: state_digest's lines (the picture, the palette, the Halt count and the sound
// at each point of machine time) compared one by one; the first point that differs is named,
// with both builds' lines. Each build runs in a scratch copy of the data folder of its own
// (the game writes its settings file there at EXIT), removed after a pass.
//   node same_state.js <native state_digest> <node> <state_digest.js> <data folder>
//                      <recording> <scratch parent>
// Depends on: Node's child_process, fs, os, path; the two state_digest builds. Owns: no globals.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const [nativeDigest, node, wasmDigest, dataDir, recording, scratchParent] = process.argv.slice(2).map((a, i) => (i === 1 ? a : path.resolve(a)));
const kEveryMs = 250;
const kMaxOutput = 256 << 20;

function scratchCopy(tag) {
  fs.mkdirSync(scratchParent, {recursive: true});
  const dir = fs.mkdtempSync(path.join(scratchParent, `same-state-${path.basename(recording, '.rec')}-${tag}-`));
  for (const f of fs.readdirSync(dataDir)) {
    const from = path.join(dataDir, f);
    if (fs.lstatSync(from).isFile()) fs.copyFileSync(from, path.join(dir, f), fs.constants.COPYFILE_EXCL);
  }
  return dir;
}

// One build's lines, or the reason it has none.
function run(tag, command, args) {
  const dir = scratchCopy(tag);
  const r = childProcess.spawnSync(command, args, {
    cwd: dir, maxBuffer: kMaxOutput, encoding: 'utf8',
    env: {...process.env, VUMO_REPLAY: recording, VUMO_DIGEST_EVERY: String(kEveryMs)},
  });
  const fault = r.error ? String(r.error) : r.status !== 0 ? `status ${r.status}` : r.stderr ? 'a warning' : '';
  if (fault) console.log(`${tag} (${command} ${args.join(' ')}) in ${dir}: ${fault}\n${(r.stderr || '').slice(-2000)}`);
  else fs.rmSync(dir, {recursive: true});
  return {lines: (r.stdout || '').split('\n').filter(Boolean), fault};
}

const kFields = ['ms', 'cycle', 'halts', 'picture', 'palette', 'sound', 'samples'];

const native = run('native', nativeDigest, []);
const wasm = run('wasm', node, [wasmDigest]);
let failed = !!(native.fault || wasm.fault);
const n = Math.max(native.lines.length, wasm.lines.length);
for (let i = 0; i < n; ++i) {
  const a = native.lines[i], b = wasm.lines[i];
  if (a === b) continue;
  failed = true;
  const at = (a || b).split(' ')[0];
  const fa = (a || '').split(' '), fb = (b || '').split(' ');
  const moved = kFields.filter((f, k) => fa[k] !== fb[k]).join(', ');
  console.log(`the builds part at point ${i + 1} of ${n} (${at === 'end' ? 'the end' : at + ' ms'}): ${moved} differ\n` +
              `  native: ${a || '(no such point)'}\n  wasm:   ${b || '(no such point)'}`);
  break;
}
if (!failed && n < 2) {
  failed = true;
  console.log('the replay gave no points');
}
if (!failed) console.log(`${path.basename(recording)}: ${n} points alike, the last: ${native.lines[n - 1]}`);
process.exit(failed ? 1 : 0);
