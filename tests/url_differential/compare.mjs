// Sets our reading of a URL beside the URL Standard's and says where and how
// they part.

// The engine's reading: Node's URL follows the URL Standard, as the web
// engine does. An empty host and no host are the same to both sides.
export function engineReading(url) {
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  return {
    scheme: parsed.protocol.slice(0, -1),
    host: parsed.hostname === '' ? null : parsed.hostname,
    port: parsed.port === '' ? null : Number(parsed.port),
    href: parsed.href,
  };
}

// The in-window test's table applied to the engine's reading: whether the
// engine's URL is one the window keeps.
export function engineStays(engine, settings) {
  if (engine === null) return false;
  if (settings.schemes_kept_whatever_the_host.includes(engine.scheme)) return true;
  if (engine.scheme === 'https') return engine.host === settings.panel_host;
  // Only the Windows build serves its own pages over http.
  if (engine.scheme === 'http') return Boolean(settings.asset_http_host) && engine.host === settings.asset_http_host;
  return false;
}

// The fields on which two readings differ, as a kind name ("host",
// "scheme+host"...), or null when they agree. One side not reading the URL
// at all is a kind of its own.
export function disagreement(ours, engine) {
  if (ours.refused && engine === null) return null;
  if (ours.refused) return 'we refuse, engine reads';
  if (engine === null) return 'we read, engine refuses';
  const fields = ['scheme', 'host', 'port'].filter((field) => ours[field] !== engine[field]);
  return fields.length === 0 ? null : fields.join('+');
}

// Unsafe: the window would keep a URL that the engine reads as another
// scheme, host or port, or cannot read at all (what it would do with it is
// then the engine's guess, not ours). The one exception is a host or port
// under a scheme the window keeps whatever the host: the engine's reading
// stays as well, and the non-special schemes' hosts are opaque to the URL
// Standard, which neither decodes nor lower-cases them. Every other
// disagreement ends in a refusal and is safe; it is a policy refusal where
// the engine's reading would have stayed.
export function classify(ours, engine, settings) {
  if (!ours.stays) {
    return engineStays(engine, settings) ? 'safe: policy refusal' : 'safe: neither keeps it';
  }
  const keptSchemes = settings.schemes_kept_whatever_the_host;
  if (engine !== null && engine.scheme === ours.scheme && keptSchemes.includes(ours.scheme)) {
    return 'safe: scheme kept whatever the host';
  }
  return 'unsafe';
}
