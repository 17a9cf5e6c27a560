"""The HTTPS test panel: serves pages that a test declares and records what
those pages report back."""

import http.server
import json
import socket
import ssl
import threading
import time
import urllib.parse
from dataclasses import dataclass, field

from .waiting import wait_until

# A page includes this (or `<script src="/__harness/rapor.js">`) and calls
# `rapor({...})`; the panel records each call as a Report.
REPORT_SCRIPT = r"""
window.rapor = function (veri) {
  var govde = typeof veri === "string" ? veri : JSON.stringify(veri);
  var yedek = function () { try { navigator.sendBeacon("/__rapor", govde); } catch (e) {} };
  try {
    fetch("/__rapor", { method: "POST", body: govde, keepalive: true,
                        headers: { "Content-Type": "text/plain" } }).catch(yedek);
  } catch (e) { yedek(); }
};
"""

# The probe page: reports its load, whether the desktop marker is present, and
# every online/offline change, key press, click and wheel turn it sees.
PROBE_SCRIPT = r"""
(function () {
  var isaret = window.__MORVA_PIRSEL_MASAUSTU__;
  rapor({ olay: "yuklendi", url: location.href, baslik: document.title,
          masaustu: isaret === undefined ? null : isaret, cevrimici: navigator.onLine,
          tarayici: navigator.userAgent });
  window.addEventListener("online", function () { rapor({ olay: "online" }); });
  window.addEventListener("offline", function () { rapor({ olay: "offline" }); });
  window.addEventListener("keydown", function (e) {
    rapor({ olay: "tus", key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, alt: e.altKey });
  }, true);
  window.addEventListener("click", function (e) {
    rapor({ olay: "tiklama", x: e.clientX, y: e.clientY, dugme: e.button });
  }, true);
  window.addEventListener("wheel", function (e) {
    rapor({ olay: "tekerlek", dy: e.deltaY, dx: e.deltaX });
  }, { capture: true, passive: true });
})();
"""


def html_page(title, body="", script="", head=""):
    """A whole UTF-8 HTML document with `rapor()` available to `script`."""
    return (
        "<!DOCTYPE html>\n<html lang=\"tr\"><head><meta charset=\"utf-8\">"
        f"<title>{title}</title>{head}<script>{REPORT_SCRIPT}</script></head>"
        f"<body>{body}<script>{script}</script></body></html>"
    )


SAMPLE_FILE = "Örnek rapor dosyası\nSatır 2\n".encode()

PANEL_HOME = html_page(
    "İşletme Yönetim Paneli",
    body=("<h1>İşletme Yönetim Paneli</h1><p>Morva Yazılım</p>"
          "<ul><li><a id=\"siparisler\" href=\"/siparisler\">Siparişler</a></li>"
          "<li><a id=\"indir\" href=\"/ornek/rapor.txt\">Örnek rapor</a></li></ul>"),
    script=PROBE_SCRIPT,
)


@dataclass
class Request:
    """One request the panel received."""
    method: str
    path: str          # without the query
    query: dict        # name -> list of values
    headers: dict      # lower-case name -> value
    body: bytes
    host: str          # the Host header without its port
    time: float = field(default_factory=time.monotonic)

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


@dataclass
class Response:
    """An answer. With `chunks` (an iterable of bytes) the body is written
    piece by piece as the iterable yields them, each flushed at once, under a
    Content-Length of `length`: a slow or stalling transfer."""
    body: bytes = b""
    status: int = 200
    content_type: str = "text/html; charset=utf-8"
    headers: dict = field(default_factory=dict)
    chunks: object = None
    length: int = 0


@dataclass
class Report:
    """What a page sent with `rapor()`: the raw text, its JSON value when it is
    JSON (`data`, else None), the reporting page (the Referer) and its origin."""
    index: int
    text: str
    data: object
    page: str
    origin: str
    time: float

    def get(self, key, default=None):
        return self.data.get(key, default) if isinstance(self.data, dict) else default


def _matches(report, match):
    if match is None:
        return True
    if callable(match):
        return bool(match(report))
    if isinstance(match, dict):
        return isinstance(report.data, dict) and all(
            report.data.get(k) == v for k, v in match.items())
    return str(match) in report.text


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        # Clients that go away mid-request are normal in these tests.
        pass


class TestPanel:
    """An HTTPS server on `address`:`port` answering for `host` (and any other
    name: the Host header does not select content).

    Routes map a path (without query; a path ending in "*" is a prefix) to a
    static Response, a redirect or a handler `fn(Request)` returning a
    Response, a (status, headers, body) tuple, str or bytes. Built-in routes:
    "/" (a sample panel home page with the probe script), "/rapor-sayfasi"
    (the probe page), "/ornek/rapor.txt" (a download), "/__harness/rapor.js"
    and POST "/__rapor" (report sink)."""

    def __init__(self, authority, host, address="127.0.0.1", port=443, trusted=True,
                 log=None, expired=False):
        self.host = host
        self.address = address
        self.port = port
        self._authority = authority
        self._trusted = trusted
        self._expired = expired
        self._log = log
        self._lock = threading.Lock()
        self._routes = {}
        self._reports = []
        self._requests = []
        self._handshakes = []
        self._server = None
        self._thread = None
        self._connections = set()
        self._contexts = {}
        self._default_context = self._context_for([host])
        self.reset()

    # ----- addresses
    @property
    def origin(self):
        port = "" if self.port == 443 else f":{self.port}"
        return f"https://{self.host}{port}"

    def url(self, path="/"):
        return self.origin + (path if path.startswith("/") else "/" + path)

    # ----- routes
    def reset(self):
        """Back to the built-in routes, with no reports or requests recorded."""
        with self._lock:
            self._routes = {}
            self._reports = []
            self._requests = []
            self._handshakes = []
        self.add_route("/", PANEL_HOME)
        self.add_route("/rapor-sayfasi", html_page("Rapor sayfası", "<h1>Rapor sayfası</h1>",
                                                   PROBE_SCRIPT))
        self.add_route("/siparisler", html_page("Siparişler", "<h1>Siparişler</h1>",
                                                PROBE_SCRIPT))
        self.add_route("/ornek/rapor.txt", SAMPLE_FILE, content_type="text/plain; charset=utf-8",
                       headers={"Content-Disposition": "attachment; filename=\"örnek rapor.txt\"; "
                                "filename*=UTF-8''%C3%B6rnek%20rapor.txt"})
        self.add_route("/__harness/rapor.js", REPORT_SCRIPT,
                       content_type="text/javascript; charset=utf-8")

    def add_route(self, path, body=b"", status=200, content_type="text/html; charset=utf-8",
                  headers=None):
        body = body.encode() if isinstance(body, str) else body
        response = Response(body, status, content_type, dict(headers or {}))
        self.add_handler(path, lambda _request: response)

    def add_page(self, path, title, body="", script=""):
        """A whole HTML page with `rapor()` available to `script`."""
        self.add_route(path, html_page(title, body, script))

    def add_redirect(self, path, location, status=302):
        self.add_route(path, b"", status=status, headers={"Location": location})

    def add_handler(self, path, handler):
        with self._lock:
            self._routes[path] = handler

    def remove_route(self, path):
        with self._lock:
            self._routes.pop(path, None)

    # ----- records
    @property
    def reports(self):
        with self._lock:
            return list(self._reports)

    @property
    def requests(self):
        with self._lock:
            return list(self._requests)

    @property
    def handshakes(self):
        """The times (time.monotonic()) of the TLS handshakes that completed,
        whether or not a request followed on the connection."""
        with self._lock:
            return list(self._handshakes)

    def wait_for_report(self, match=None, timeout=None, after=0):
        """Waits for a report with index >= `after` that matches: `match` is a
        callable(Report), a dict (each key equals in the report's JSON), a
        string (contained in the raw text) or None (any report)."""
        def find():
            for report in self.reports[after:]:
                if _matches(report, match):
                    return report
            return None
        return wait_until(find, timeout, lambda: (
            f"a report matching {match!r} from {self.origin}; got "
            f"{[r.text for r in self.reports[after:]]}"))

    def wait_for_request(self, match, timeout=None, after=0):
        """Waits for a request (index >= `after`): `match` is a callable(Request)
        or a path string."""
        test = match if callable(match) else (lambda r: r.path == match)
        def find():
            for request in self.requests[after:]:
                if test(request):
                    return request
            return None
        return wait_until(find, timeout, lambda: (
            f"a request matching {match!r} at {self.origin}; got "
            f"{[(r.method, r.host, r.path) for r in self.requests[after:]]}"))

    # ----- lifetime
    @property
    def running(self):
        return self._server is not None

    def start(self):
        if self._server is not None:
            return self
        panel = self

        class Handler(_Handler):
            owner = panel
        self._server = _Server((self.address, self.port), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever,
                                         kwargs={"poll_interval": 0.05},
                                         name=f"panel {self.address}:{self.port}", daemon=True)
        self._thread.start()
        return self

    def stop(self):
        """Closes the listening socket and every open connection: connections
        are refused until `start()`."""
        server, self._server = self._server, None
        if server is None:
            return
        server.shutdown()
        server.server_close()
        with self._lock:
            connections, self._connections = list(self._connections), set()
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._thread.join()

    def restart(self):
        self.stop()
        return self.start()

    # ----- TLS
    def _context_for(self, names):
        cert, key = self._authority.issue(
            list(dict.fromkeys([*names, self.address])), self_signed=not self._trusted,
            expired=self._expired)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        context.set_alpn_protocols(["http/1.1"])
        context.sni_callback = self._pick_context
        for name in names:
            self._contexts[name] = context
        return context

    def _pick_context(self, connection, name, _context):
        # A name this panel has no certificate for yet (a host a test added)
        # gets one issued on the spot, so every name in the hosts file works.
        if name:
            with self._lock:
                context = self._contexts.get(name)
                if context is None:
                    context = self._context_for([name])
            connection.context = context
        return None

    def _record(self, request):
        with self._lock:
            self._requests.append(request)

    def _add_report(self, request):
        text = request.text
        try:
            data = json.loads(text)
        except ValueError:
            data = None
        with self._lock:
            report = Report(len(self._reports), text, data, request.headers.get("referer", ""),
                            request.headers.get("origin", ""), time.monotonic())
            self._reports.append(report)
        if self._log:
            self._log(f"report {self.host}: {text}")

    def _route(self, path):
        with self._lock:
            handler = self._routes.get(path)
            if handler is None:
                prefixes = [p for p in self._routes if p.endswith("*") and path.startswith(p[:-1])]
                if prefixes:
                    handler = self._routes[max(prefixes, key=len)]
            return handler


class _Handler(http.server.BaseHTTPRequestHandler):
    owner: TestPanel
    protocol_version = "HTTP/1.1"
    server_version = "PirselTestPanel/1"

    def setup(self):
        self.request.settimeout(30)
        owner = self.owner
        with owner._lock:
            owner._connections.add(self.request)
        raw = self.request
        try:
            self.request = owner._default_context.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            # A client that refuses the certificate ends here; nothing to answer.
            self.request = None
        with owner._lock:
            owner._connections.discard(raw)
            if self.request is None:
                return
            owner._connections.add(self.request)
            owner._handshakes.append(time.monotonic())
        super().setup()

    def handle(self):
        if self.request is not None:
            try:
                super().handle()
            except (OSError, ssl.SSLError):
                pass

    def finish(self):
        with self.owner._lock:
            self.owner._connections.discard(self.request)
        try:
            if self.request is not None:
                super().finish()
        except (OSError, ssl.SSLError):
            pass
        finally:
            if self.request is not None:
                self.request.close()

    def log_message(self, *args):
        pass

    def _serve(self):
        owner = self.owner
        split = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0] if self.headers.get("Host") else ""
        request = Request(self.command, split.path, urllib.parse.parse_qs(split.query),
                          {k.lower(): v for k, v in self.headers.items()}, body, host)
        owner._record(request)
        if split.path == "/__rapor":
            if self.command == "POST":
                owner._add_report(request)
            return self._send(Response(b"", 204, "text/plain", {
                "Access-Control-Allow-Origin": request.headers.get("origin", "*"),
                "Access-Control-Allow-Methods": "POST",
                "Access-Control-Allow-Headers": "Content-Type"}))
        handler = owner._route(split.path)
        if handler is None:
            return self._send(Response(b"Yok", 404, "text/plain; charset=utf-8"))
        try:
            result = handler(request)
        except Exception as error:  # a faulty handler shows as a 500, not a hung test
            return self._send(Response(f"handler failed: {error!r}".encode(), 500, "text/plain"))
        self._send(_to_response(result))

    def _send(self, response):
        self.send_response(response.status)
        headers = {"Content-Type": response.content_type, "Cache-Control": "no-store",
                   **response.headers}
        for name, value in headers.items():
            self.send_header(name, value)
        dripping = response.chunks is not None
        self.send_header("Content-Length", str(response.length if dripping else len(response.body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if not dripping:
            self.wfile.write(response.body)
            return
        written = 0
        for chunk in response.chunks:
            self.wfile.write(chunk)
            self.wfile.flush()
            written += len(chunk)
        # A body cut short ends its connection, as a server that went away.
        if written < response.length:
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = _serve


def _to_response(result):
    if isinstance(result, Response):
        return result
    if isinstance(result, str):
        return Response(result.encode())
    if isinstance(result, bytes):
        return Response(result)
    status, headers, body = result
    headers = dict(headers)
    content_type = headers.pop("Content-Type", "text/html; charset=utf-8")
    return Response(body.encode() if isinstance(body, str) else body, status, content_type,
                    headers)
