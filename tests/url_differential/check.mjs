// The differential check of the main window's URL reading: feeds the same
// URLs to our reading (the url_reader program, built from the product
// library) and to the URL Standard's (Node's URL), twice: as written, and in
// the engine's own serialisation, which is the form the engine hands to the
// navigation policy. Prints the disagreements by kind, lists the safe ones
// and fails when the window would keep a URL that the engine reads as
// another scheme, host or port.
//
//   node check.mjs --reader PATH [--table FILE] [--corpus-root DIR]
//                  [--seed N] [--count N]
//
// Exit status: 0 no unsafe disagreement, 1 unsafe ones, 2 the check itself
// could not run.

import { spawnSync } from 'node:child_process';
import { parseArgs } from 'node:util';

import { classify, disagreement, engineReading, engineStays } from './compare.mjs';
import { corpusInputs, tableInputs } from './inputs.mjs';
import { generateMutations } from './mutations.mjs';

// The fixed set CI checks: this many generated inputs besides the table and
// the corpus.
const generatedByDefault = 10000;

function readWithReader(reader, urls) {
  const input = urls.map((url) => `${Buffer.from(url, 'utf8').toString('hex')}\n`).join('');
  const run = spawnSync(reader, { input, maxBuffer: 1 << 30, encoding: 'utf8' });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`${reader} ended with ${run.status}: ${run.stderr}`);
  const lines = run.stdout.split('\n').filter((line) => line !== '');
  if (lines.length !== urls.length + 1) {
    throw new Error(`${reader} answered ${lines.length - 1} of ${urls.length} URLs`);
  }
  const [settings, ...readings] = lines.map((line) => JSON.parse(line));
  return { settings, readings };
}

const show = (text) => JSON.stringify(text);

// A reading, ours or the engine's, in a few words.
function describe(reading) {
  if (reading === null) return 'invalid';
  if (reading.refused) return 'refused';
  const port = reading.port === null ? '' : `:${reading.port}`;
  return `${reading.scheme} ${reading.host ?? '(no host)'}${port}${reading.stays ? ' stays' : ''}`;
}

// Every input with our readings of it as written and of the engine's
// serialisation, and the engine's reading.
function readAll(reader, inputs) {
  const engine = inputs.map((input) => engineReading(input.url));
  const serialised = engine.filter((reading) => reading !== null).map((reading) => reading.href);
  const { readings } = readWithReader(reader, [...inputs.map((input) => input.url), ...serialised]);
  let next = inputs.length;
  return inputs.map((input, i) => ({
    ...input,
    engine: engine[i],
    ours: readings[i],
    oursOfSerialised: engine[i] === null ? null : readings[next++],
  }));
}

// The two texts of one input that our reading is compared on, each with
// our reading of it; both are set beside the engine's one reading.
function feedsOf(item) {
  const feeds = [{ feed: 'as written', url: item.url, ours: item.ours }];
  if (item.engine) feeds.push({ feed: 'serialised', url: item.engine.href, ours: item.oursOfSerialised });
  return feeds;
}

function findDisagreements(read, settings) {
  return read.flatMap((item) => feedsOf(item).flatMap(({ feed, url, ours }) => {
    const kind = disagreement(ours, item.engine);
    if (kind === null) return [];
    return [{ feed, kind, verdict: classify(ours, item.engine, settings), url, ours, item }];
  }));
}

// Where both readings agree, the verdicts must too: a difference is a fault
// of the in-window test itself, not of the URL reading.
function findVerdictFaults(read, settings) {
  return read.flatMap((item) => feedsOf(item)
    .filter(({ ours }) => disagreement(ours, item.engine) === null &&
                          ours.stays !== engineStays(item.engine, settings))
    .map(({ feed, url, ours }) => {
      const verdict = ours.stays ? 'unsafe' : 'safe: policy refusal';
      return { feed, kind: 'verdict', verdict, url, ours, item };
    }));
}

const verdicts = [
  ['safe: policy refusal', 'policy refusal'],
  ['safe: neither keeps it', 'neither keeps'],
  ['safe: scheme kept whatever the host', 'kept scheme'],
  ['unsafe', 'UNSAFE'],
];

function printCounts(found) {
  const counts = new Map();
  for (const d of found) {
    const key = `${d.feed.padEnd(11)} ${d.kind.padEnd(24)}`;
    if (!counts.has(key)) counts.set(key, new Map(verdicts.map(([verdict]) => [verdict, 0])));
    counts.get(key).set(d.verdict, counts.get(key).get(d.verdict) + 1);
  }
  const columns = verdicts.map(([, title]) => title.padStart(15)).join('');
  console.log('Disagreements by kind:');
  console.log(`  ${'feed'.padEnd(11)} ${'kind'.padEnd(24)}${columns}`);
  for (const [key, row] of [...counts].sort()) {
    console.log(`  ${key}${[...row.values()].map((n) => String(n).padStart(15)).join('')}`);
  }
  if (counts.size === 0) console.log('  none');
}

function printList(title, list) {
  console.log(`${title} (${list.length}):`);
  for (const d of list) {
    console.log(`  ${d.feed} | ${d.kind} | ${d.verdict} | ${show(d.url)} | ours: ${describe(d.ours)}` +
                ` | engine: ${describe(d.item.engine)} | ${d.item.source}`);
  }
}

function main() {
  const { values } = parseArgs({
    options: {
      reader: { type: 'string' },
      table: { type: 'string' },
      'corpus-root': { type: 'string' },
      seed: { type: 'string', default: '1' },
      count: { type: 'string', default: String(generatedByDefault) },
    },
  });
  if (!values.reader) throw new Error('--reader is required');
  const { settings } = readWithReader(values.reader, []);
  const fixed = [
    ...(values.table ? tableInputs(values.table, settings) : []),
    ...corpusInputs(values['corpus-root']),
  ];
  const generated = generateMutations(settings, {
    seed: Number(values.seed),
    count: Number(values.count),
    known: fixed.map((input) => input.url),
  });
  const inputs = [...fixed, ...generated];
  const bySource = (prefix) => inputs.filter((input) => input.source.startsWith(prefix)).length;
  console.log(`URL differential check, panel host ${settings.panel_host}, seed ${values.seed}: ` +
              `${inputs.length} inputs (${bySource('table')} from the table, ` +
              `${bySource('corpus')} from the fuzz corpus, ${generated.length} generated); ` +
              `node ${process.version}`);

  const read = readAll(values.reader, inputs);
  const found = [...findDisagreements(read, settings), ...findVerdictFaults(read, settings)];
  const unsafe = found.filter((d) => d.verdict === 'unsafe');
  printCounts(found);
  console.log(`Unsafe disagreements: ${unsafe.length}`);
  if (unsafe.length > 0) printList('Unsafe disagreements', unsafe);
  printList('Safe disagreements', found.filter((d) => d.verdict !== 'unsafe'));
  return unsafe.length === 0 ? 0 : 1;
}

try {
  process.exitCode = main();
} catch (error) {
  console.error(`url differential check: ${error.message}`);
  process.exitCode = 2;
}
