// Generated variations of the addresses the main window keeps: the kinds of
// text a hostile page can write into a link to make two URL parsers read
// different hosts. The generator is seeded, so a seed and a count always give
// the same inputs.

// A small, fast generator with a 32-bit state (mulberry32); its stream only
// has to be the same on every run and every machine.
function seededRandom(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (n) => Math.floor(next() * n),
    pick(list) {
      return list[this.below(list.length)];
    },
  };
}

const otherHost = 'evil.test';

// Whitespace and controls: the URL Standard drops tabs and newlines anywhere
// and trims C0 controls and spaces at both ends; other parsers may not.
const invisible = ['\t', '\n', '\r', ' ', '\0', '\x01', '\x0b', '\x0c', '\x1f', '\x7f'];

// Characters that end or split an authority in one parser or another.
const separators = ['@', '#', '?', '/', '\\', ':', ';', ',', '%', '[', ']', '.', '"', "'", '<',
                    '>', '^', '{', '}', '|', '`', '\u00a0', '\u3000', '%00', '%2e', '%2E', '%2f',
                    '%40', '%5c', '%25', '%09', '%23', '%3a', '%3f'];

// Ways to join another host to the panel host so that one of the two is the
// user information, the path, the query or the fragment.
const joints = ['@', ':443@', ':@', ';@', '%40', '@@', '#@', '?@', '/@', '\\@', '\\\\@', '#', '?',
                '/', '\\', '%2f', '%5c', '%23', '%3f', '\t@', ' @', '%00@', '%2540'];

const schemeForms = ['https://', 'https:', 'https:/', 'https:///', 'https:////', 'https:\\\\',
                     'https:\\/', 'https:/\\', 'HTTPS://', 'hTtPs://', 'https ://', ' https://',
                     '\x01https://', 'ht\ttps://', 'https\n://', 'http://', 'wss://', 'ws://',
                     'ftp://', 'file://', 'blob:https://', 'data:', 'about:', 'pirsel://',
                     'javascript://', 'https;//', '//', 'https://https://', 'xhttps://'];

const ports = ['443', '0443', '', '8443', '65535', '65536', '+443', '443a', '0', '00000000443',
               ' 443', '4%343', '0x1bb', '80', '443 ', '-1', '1e3', '\t443', '443\n', '99999999999'];

// Characters the URL Standard's international host mapping turns into
// ASCII, drops, or keeps as a different host.
const mappedDots = ['\u3002', '\uff0e', '\uff61', '\u2024', '\ufe52'];
const ignored = ['\u00ad', '\u200b', '\u200c', '\u200d', '\u2060', '\ufeff', '\u034f', '\u180b'];
const lookalikes = { a: '\u0430', e: '\u0435', o: '\u043e', p: '\u0440', i: '\u0456', c: '\u0441',
                     k: '\u212a', s: '\u017f', l: '\u217c', n: '\u0578' };

function fullwidth(c) {
  const code = c.codePointAt(0);
  return code > 0x20 && code < 0x7f ? String.fromCodePoint(code - 0x20 + 0xff00) : c;
}

function insertAt(text, index, piece) {
  return text.slice(0, index) + piece + text.slice(index);
}

function replaceAt(text, index, length, piece) {
  return text.slice(0, index) + piece + text.slice(index + length);
}

// Where the given host is written in the URL, whatever its case.
function hostSpan(url, host) {
  const at = url.toLowerCase().indexOf(host.toLowerCase());
  return at < 0 ? null : { at, end: at + host.length };
}

function schemeEnd(url) {
  const slashes = url.indexOf('://');
  if (slashes >= 0) return slashes + 3;
  const colon = url.indexOf(':');
  return colon >= 0 ? colon + 1 : 0;
}

// The dotted forms and the one-, two- and three-part number forms that the
// URL Standard reads as the same IPv4 address.
function ipv4Forms(address) {
  const parts = address.split('.').map(Number);
  const value = ((parts[0] << 24) >>> 0) + (parts[1] << 16) + (parts[2] << 8) + parts[3];
  const hex = (n) => `0x${n.toString(16)}`;
  const oct = (n) => `0${n.toString(8)}`;
  return [
    address, `${address}.`, String(value), hex(value), hex(value).toUpperCase().replace('0X', '0x'),
    oct(value), parts.map(hex).join('.'), parts.map(oct).join('.'),
    `${parts[0]}.${(parts[1] << 16) + (parts[2] << 8) + parts[3]}`,
    `${hex(parts[0])}.${(parts[1] << 16) + (parts[2] << 8) + parts[3]}`,
    `${parts[0]}.${parts[1]}.${(parts[2] << 8) + parts[3]}`,
    `${parts[0]}.${parts[1]}.${parts[2]}.${parts[3] + 256}`, `${address}.0`, `0${address}`,
    `${parts[0]}.0x${parts[1].toString(16).padStart(4, '0')}.${parts[2]}.${parts[3]}`,
  ];
}

const isIpv4 = (host) =>
  /^\d{1,3}(\.\d{1,3}){3}$/.test(host) && host.split('.').every((p) => Number(p) < 256);

// Each operator changes one thing; `host` is the host the input is built
// around, which the host operators work on where the text still holds it.
function operators(host) {
  const addresses = isIpv4(host) ? [host, '127.0.0.1'] : ['127.0.0.1'];
  const onHost = (change) => (url, random) => {
    const span = hostSpan(url, host);
    return span ? change(url, span, random) : url;
  };
  return {
    whitespace: (url, random) => insertAt(url, random.below(url.length + 1), random.pick(invisible)),
    edges: (url, random) =>
      random.below(2) ? random.pick(invisible) + url : url + random.pick(invisible),
    backslash(url, random) {
      const slashes = [...url].flatMap((c, i) => (c === '/' ? [i] : []));
      if (slashes.length === 0) return url;
      if (random.below(4) === 0) return url.replaceAll('/', '\\');
      return replaceAt(url, random.pick(slashes), 1, '\\');
    },
    percentHost: onHost((url, span, random) => {
      const index = span.at + random.below(span.end - span.at);
      const code = url.charCodeAt(index).toString(16).padStart(2, '0');
      return replaceAt(url, index, 1, `%${random.below(2) ? code : code.toUpperCase()}`);
    }),
    userInfo(url, random) {
      const info = random.pick(['u@', 'u:p@', `${otherHost}@`, `${host}@`, `${host}:443@`, '@',
                                ':@', `${otherHost}\\@`, `${otherHost}%40@`, `${otherHost}:${host}@`,
                                `${host}.${otherHost}@`, 'u@p@']);
      return insertAt(url, schemeEnd(url), info);
    },
    joinHost: onHost((url, span, random) => {
      const joint = random.pick(joints);
      const written = url.slice(span.at, span.end);
      const joined = random.below(2) ? `${written}${joint}${otherHost}` : `${otherHost}${joint}${written}`;
      return replaceAt(url, span.at, span.end - span.at, joined);
    }),
    ipv4: onHost((url, span, random) =>
      replaceAt(url, span.at, span.end - span.at, random.pick(ipv4Forms(random.pick(addresses))))),
    idn: onHost((url, span, random) => {
      const index = span.at + random.below(span.end - span.at);
      const c = url[index];
      const choices = [fullwidth(c), c + random.pick(ignored)];
      if (c === '.') choices.push(random.pick(mappedDots));
      if (lookalikes[c.toLowerCase()]) choices.push(lookalikes[c.toLowerCase()]);
      if (c.toLowerCase() === 'i') choices.push('\u0130', '\u0131');
      if (c.toLowerCase() === 's') choices.push('\u00df');
      return replaceAt(url, index, 1, random.pick(choices));
    }),
    punycode: onHost((url, span) => insertAt(url, span.at, 'xn--')),
    trailingDot: onHost((url, span, random) => insertAt(url, span.end, random.pick(['.', '..', '.%2e']))),
    upperCase(url, random) {
      const index = random.below(url.length);
      return random.below(3) === 0 ? url.toUpperCase()
                                   : replaceAt(url, index, 1, url[index].toUpperCase());
    },
    port: onHost((url, span, random) => insertAt(url, span.end, `:${random.pick(ports)}`)),
    scheme(url, random) {
      const end = schemeEnd(url);
      return random.pick(schemeForms) + url.slice(end);
    },
    separator: (url, random) => insertAt(url, random.below(url.length + 1), random.pick(separators)),
  };
}

// The addresses the mutations start from: the panel's pages and the
// program's own pages in the form a Windows build serves them.
function mutationBases(settings) {
  const host = settings.panel_host;
  return [
    { host, url: `https://${host}/` },
    { host, url: `https://${host}/rapor?ay=3#ozet` },
    { host, url: `https://${host}:8443/deep` },
    { host, url: `https://kullanici:sifre@${host}/` },
    { host, url: `https://${host}` },
    { host: settings.asset_windows_host, url: `http://${settings.asset_windows_host}/index.html` },
  ];
}

// `count` distinct mutated URLs, none of them in `known`. Each applies one to
// three operators to one base.
export function generateMutations(settings, { seed, count, known }) {
  const random = seededRandom(seed);
  const bases = mutationBases(settings);
  const seen = new Set(known);
  const generated = [];
  const operatorsByHost = new Map(bases.map((b) => [b.host, Object.entries(operators(b.host))]));
  for (let tries = 0; generated.length < count; tries += 1) {
    if (tries > count * 100) throw new Error(`only ${generated.length} distinct mutations`);
    const base = random.pick(bases);
    const available = operatorsByHost.get(base.host);
    let url = base.url;
    const names = [];
    for (let steps = 1 + random.below(3); steps > 0; steps -= 1) {
      const [name, apply] = random.pick(available);
      url = apply(url, random);
      names.push(name);
    }
    if (seen.has(url)) continue;
    seen.add(url);
    generated.push({ url, source: `mutation:${names.join('+')}` });
  }
  return generated;
}
