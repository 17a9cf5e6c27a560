// The differential check's own test: it must fail on a reading that keeps
// what the engine reads elsewhere, pass on one that agrees with the URL
// Standard, and feed the same fixed inputs on every run.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

import { generateMutations } from './mutations.mjs';

const here = (name) => fileURLToPath(new URL(name, import.meta.url));

function runCheck(mode) {
  const args = [here('check.mjs'), '--reader', here('fake_reader.mjs'), '--count', '2000'];
  return spawnSync(process.execPath, args, {
    encoding: 'utf8',
    env: { ...process.env, FAKE_READER: mode },
    maxBuffer: 1 << 28,
  });
}

test('a reading that keeps what the engine reads as another host fails the check', () => {
  const run = runCheck('lying');
  assert.equal(run.status, 1, run.stderr);
  const unsafe = Number(/Unsafe disagreements: (\d+)/.exec(run.stdout)[1]);
  assert.ok(unsafe > 1000, `only ${unsafe} unsafe disagreements`);
  assert.match(run.stdout, /as written \| [a-z+]*host[a-z+]* \| unsafe \| "https?:\/\/pirsel\.localhost/);
});

test('a reading that agrees with the URL Standard passes, built around its own host', () => {
  const run = runCheck('agreeing');
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /panel host portal\.example\.org/);
  assert.match(run.stdout, /Unsafe disagreements: 0\n/);
  assert.match(run.stdout, /Safe disagreements \(0\)/);
});

test('a reading that refuses everything is safe, and refusals of the panel are told apart', () => {
  const run = runCheck('refusing');
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /as written \| we refuse, engine reads \| safe: policy refusal \| "https:\/\/portal\.example\.org/);
  assert.match(run.stdout, /as written \| we refuse, engine reads \| safe: neither keeps it \| "https:\/\/evil\.test/);
});

test('the generated inputs are fixed by the seed, distinct and new', () => {
  const settings = { panel_host: 'portal.example.org', asset_windows_host: 'pirsel.localhost' };
  const known = ['https://portal.example.org/'];
  const urls = (seed) => generateMutations(settings, { seed, count: 10000, known }).map((m) => m.url);
  const first = urls(7);
  assert.deepEqual(urls(7), first);
  assert.notDeepEqual(urls(8), first);
  assert.equal(new Set(first).size, 10000);
  assert.ok(!first.includes(known[0]));
  const named = (host) => first.filter((url) => url.toLowerCase().includes(host)).length;
  assert.ok(named('portal.example.org') > 1000);
  assert.equal(named('pirsel.test'), 0);
});
