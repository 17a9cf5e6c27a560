// The fixed inputs of the differential check: the in-window test's table of
// hostile URLs and, when the URL fuzz targets have one, their corpus.

import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';

// The part of the host after its first label, or the host with a made-up
// label when it has one label; the unit test fills its table the same way.
function parentDomain(host) {
  const dot = host.indexOf('.');
  return dot < 0 ? `${host}.parent` : host.slice(dot + 1);
}

export function tableInputs(tableFile, settings) {
  const values = {
    '{host}': settings.panel_host,
    '{HOST}': settings.panel_host.toUpperCase(),
    '{parent}': parentDomain(settings.panel_host),
    '{asset_windows_host}': settings.asset_windows_host,
  };
  return JSON.parse(readFileSync(tableFile, 'utf8')).map((row) => ({
    url: Object.entries(values).reduce((url, [name, value]) => url.replaceAll(name, value), row.url),
    source: 'table',
  }));
}

// Every file in tests/fuzz/url*/corpus, read as UTF-8 text the way a page's
// text reaches the engine. No corpus yet is no error.
export function corpusInputs(corpusRoot) {
  if (!corpusRoot || !existsSync(corpusRoot)) return [];
  const inputs = [];
  for (const target of readdirSync(corpusRoot).filter((name) => name.startsWith('url')).sort()) {
    const folder = join(corpusRoot, target, 'corpus');
    if (!existsSync(folder)) continue;
    for (const name of readdirSync(folder).sort()) {
      const file = join(folder, name);
      if (!statSync(file).isFile()) continue;
      inputs.push({ url: readFileSync(file).toString('utf8'), source: `corpus:${target}/${name}` });
    }
  }
  return inputs;
}
