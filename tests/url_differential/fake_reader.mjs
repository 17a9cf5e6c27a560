#!/usr/bin/env node
// A stand-in for url_reader that speaks its protocol, for the check's own
// test. FAKE_READER=agreeing reads every URL exactly as the URL Standard does
// and applies the in-window table to that reading; FAKE_READER=lying keeps
// every URL as the panel itself; FAKE_READER=refusing reads none.

import { createInterface } from 'node:readline';

import { engineReading, engineStays } from './compare.mjs';

const settings = {
  panel_host: 'portal.example.org',
  asset_windows_host: 'pirsel.localhost',
  schemes_kept_whatever_the_host: ['blob', 'data', 'about', 'pirsel'],
};

function answer(url) {
  if (process.env.FAKE_READER === 'lying') {
    return { scheme: 'https', host: settings.panel_host, port: null, stays: true };
  }
  if (process.env.FAKE_READER === 'refusing') return { refused: true, stays: false };
  const engine = engineReading(url);
  if (engine === null) return { refused: true, stays: false };
  const { scheme, host, port } = engine;
  return { scheme, host, port, stays: engineStays(engine, settings) };
}

console.log(JSON.stringify(settings));
for await (const line of createInterface({ input: process.stdin })) {
  console.log(JSON.stringify(answer(Buffer.from(line, 'hex').toString('utf8'))));
}
