"""Start-up and memory of Pirsel beside two browsers on the same engine:
surf (Debian's bare WebKitGTK browser) and GNOME Web (Debian's
epiphany-browser, which turns on the same web-process sandbox as Pirsel), in
the end-to-end harness's private namespace under Xvfb. Run by bench/run
through `tests/e2e/run_e2e.py --script`; prints figures, never passes or
fails on them.

Per round, each program in turn (the order turns from round to round), each
in a fresh home with a session bus of its own that shares only Mesa's
shader cache, as a desktop user's programs do:
  start page   Pirsel with the panel down (its start page stays) against the
               browsers opening a file copy of the same start page;
  panel        Pirsel with the panel up against the browsers opening the
               panel page directly.
Pirsel runs twice in each: as shipped (sandbox on) and with the sandbox
switched off through WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, which the
program honours with a warning; the difference is the sandbox's own cost.
The first round is a warm-up and is not counted.

How "loaded" is seen, the same way for all where the pages allow it:
  - the panel page reports its `load` event to the test panel, which stamps
    the report when it arrives (all programs);
  - Pirsel's start page: its "page loaded: <url>" record (the engine's
    load-finished event);
  - surf's start page: surf puts "[<progress>%]" before its window title
    until the engine's load progress reaches 100 %, which the engine reports
    together with load-finished; the watcher stamps the title change as the
    X server delivers it;
  - GNOME Web's start page: its window title is the page's title, with no
    sign of loading in it, so the copy's own script adds LOAD_MARK to the
    document's title in its `load` event (which the engine dispatches just
    before it reports load-finished) and the watcher stamps the window
    title that carries it.
Window map times come from the same X watcher for all programs."""

import argparse
import re
import shutil
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

from harness import pirsel_binary
from harness.panel import html_page
from harness.process import PirselProcess, Program
from harness.waiting import WaitTimeout, wait_until

from process_figures import kinds, memory

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
from demo_panel import HOME, STYLE  # noqa: E402  the demo's panel page: a realistic page

LOADED = "bench-yuklendi"
PANEL_PAGE = html_page(
    "Özet · İşletme Yönetim Paneli", HOME,
    'addEventListener("load", function () { rapor({olay: "%s"}); });' % LOADED, STYLE)
# The start page asks the shell through this object; in a browser it never
# answers, so the copy stays on "Bağlanılıyor…" as Pirsel's does while it
# waits. Its `load` event marks the document's title for browsers whose
# window title tells nothing of loading.
LOAD_MARK = "[yuklendi]"
SILENT_BRIDGE = ("window.__PIRSEL_IPC__ = { invoke: function () {"
                 " return new Promise(function () {}); } };\n"
                 'addEventListener("load", function () {'
                 ' document.title = document.title + " %s"; });\n' % LOAD_MARK)
# Switches WebKit's web-process sandbox off; Pirsel honours it with a
# warning that starts with these words.
NO_SANDBOX = {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}
NO_SANDBOX_WARNING = "web sandbox off: "


class Watcher:
    """The X watcher (bench_xwatch): map and title events with monotonic
    times."""

    def __init__(self, program, env):
        self.events = []
        self._lock = threading.Lock()
        self.process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        wait_until(lambda: self._find(lambda e: e[1] == "ready"), 10, "the X watcher")

    def _read(self):
        for line in self.process.stdout:
            parts = line.rstrip("\n").split(" ", 4)
            event = (float(parts[0]), parts[1], *parts[2:])
            with self._lock:
                self.events.append(event)

    def _find(self, test):
        with self._lock:
            return next((e for e in self.events if test(e)), None)

    def wait(self, test, what, timeout=60):
        return wait_until(lambda: self._find(test), timeout, what)

    def mapped(self, pid, after):
        return self.wait(lambda e: e[1] == "map" and e[3] == str(pid) and e[0] >= after,
                         f"a window of process {pid} mapped")[0]

    def close(self):
        self.process.terminate()
        self.process.wait(5)


def start_page_copy(ui_folder, target):
    """A file copy of the start page as the build embeds it, with a bridge
    that never answers."""
    shutil.copytree(ui_folder, target)
    (target / "kopru-yok.js").write_text(SILENT_BRIDGE, encoding="utf-8")
    index = target / "index.html"
    html = index.read_text(encoding="utf-8")
    marker = '<script src="baslangic.js"></script>'
    if marker not in html:
        raise RuntimeError("the start page no longer loads baslangic.js as expected")
    # The page's own policy allows only 'self', which a file: document may
    # not match; file: keeps the copy's files (and only them) allowed.
    html = html.replace("'self'", "'self' file:")
    index.write_text(html.replace(marker, '<script src="kopru-yok.js"></script>' + marker),
                     encoding="utf-8")
    return target / "index.html"


class Browser:
    """A browser the benchmark compares Pirsel with: how to start it on a
    URL in a home, what openbox knows its windows by, and which window title
    says that the start page copy has loaded."""

    def __init__(self, key, window_class, argv, env, start_page_loaded):
        self.key = key
        self.window_class = window_class
        self.argv = argv
        self.env = env
        self.start_page_loaded = start_page_loaded


def surf(no_compositing):
    # Both programs keep the engine's default rendering policy; this lets
    # surf draw without compositing, to compare with figures taken while
    # Pirsel drew that way.
    env = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"} if no_compositing else {}
    # The first title without surf's "[<progress>%]" prefix, once the page's
    # own title is in it.
    return Browser("surf", "Surf", lambda url, home: ["surf", url], env,
                   lambda title: not title.startswith("[") and "Pirsel" in title)


def gnome_web():
    # A private instance keeps its whole profile in the folder given, here in
    # the test's throw-away home, and asks nothing on its first start. Its
    # settings stay in memory, so nothing is written to any dconf database.
    return Browser(
        "epiphany", "*piphany*",
        lambda url, home: ["epiphany", "--private-instance",
                           f"--profile={home.path / 'epiphany-profile'}", url],
        {"GSETTINGS_BACKEND": "memory"},
        lambda title: LOAD_MARK in title)


def sandbox_figures(pid):
    """How many of the sandbox's helpers (bwrap, xdg-dbus-proxy) and web
    processes run under `pid`."""
    found = kinds(pid)
    return {"helpers": len(found.get("sandbox", [])), "web processes": len(found.get("web", []))}


class Bench:
    def __init__(self, env, args):
        self.env = env
        self.panel = env.panel
        self.binary = pirsel_binary()
        self.settle = args.settle
        self.logs = env.artifacts
        self.watch = Watcher(args.xwatch, {**env.base_env})
        self.copy = start_page_copy(Path(args.ui), env.root / "baslangic-kopya")
        self.count = 0
        # Pirsel's window size, once seen. surf opens at its built-in
        # 800 × 600, GNOME Web at its own; from then on openbox opens the
        # browsers' windows at Pirsel's size, so all draw (and hold buffers
        # for) the same number of pixels in every figure.
        self.window_size = None
        self.browsers = {"surf": surf(args.surf_no_compositing), "epiphany": gnome_web()}
        # Every start gets a fresh home, but a desktop's compiled GL shaders
        # outlive each start: Mesa keeps them in one cache per user, which
        # all programs share. A fresh cache in every start would time the
        # shader compiler (hundreds of milliseconds on llvmpipe) instead of
        # the start a user sees every day; the warm-up round fills it.
        # --cold-shader-cache times the first start after an install instead.
        self.shader_cache = ({} if args.cold_shader_cache else
                             {"MESA_SHADER_CACHE_DIR": str(env.root / "mesa-shader-cache")})
        # The titles GNOME Web's windows showed in the first start-page run,
        # printed once: what the window title tells while loading.
        self.titles_shown = False

    def _log(self, name):
        self.count += 1
        return self.logs / f"{self.count:03d}-{name}.log"

    def _home(self):
        """A fresh home with a session bus, as on a desktop: WebKit's sandbox
        then starts xdg-dbus-proxy between the web process and the bus."""
        home = self.env.new_home()
        home.start_session_bus()
        return home

    def _pirsel(self, home, name, sandbox):
        extra = {} if sandbox else NO_SANDBOX
        process = PirselProcess([self.binary],
                                home.env(PIRSEL_LOG="debug", **self.shader_cache, **extra),
                                self._log(name), self.env.screen)
        if not sandbox:
            # The figure is only the sandbox's cost if the program took the
            # switch: it says so in its warning.
            process.wait_for_log("warning", NO_SANDBOX_WARNING, timeout=30)
        return process

    def pirsel_start_page(self, sandbox=True):
        self.panel.stop()
        home = self._home()
        start = time.monotonic()
        process = self._pirsel(home, "pirsel-baslangic" if sandbox else "pirsel-kumsuz-baslangic",
                               sandbox)
        try:
            loaded = process.wait_for_log("debug", "page loaded: pirsel://", timeout=60)
            mapped = self.watch.mapped(process.pid, start)
            self._pirsel_window(process.pid)
            return {"loaded": loaded.time - start, "mapped": mapped - start}
        finally:
            process.stop()
            home.close()
            self.panel.start()

    def browser_start_page(self, key):
        browser = self.browsers[key]
        home = self._home()
        start = time.monotonic()
        program = Program(browser.argv(self.copy.as_uri(), home),
                          home.env(**browser.env, **self.shader_cache),
                          self._log(f"{key}-baslangic"))
        try:
            titled = self.watch.wait(
                lambda e: (e[1] == "title" and e[3] == str(program.pid) and e[0] >= start
                           and browser.start_page_loaded(e[4])),
                f"{key}'s start page loaded")
            mapped = self.watch.mapped(program.pid, start)
            _, same_size = self._browser_window(program.pid)
            if key == "epiphany" and not self.titles_shown:
                self.titles_shown = True
                print("bench: GNOME Web's window titles up to the start page loaded: "
                      + " | ".join(e[4] for e in self.watch.events
                                   if e[1] == "title" and e[3] == str(program.pid)
                                   and start <= e[0] <= titled[0]),
                      file=sys.stderr, flush=True)
            return {"loaded": titled[0] - start, "mapped": mapped - start,
                    "same size": same_size}
        finally:
            program.stop()
            home.close()

    def _pirsel_window(self, pid):
        if self.window_size is None:
            self.window_size = self.env.screen.wait_for_window(pid=pid).size()
            self.env.screen.open_at_size([b.window_class for b in self.browsers.values()],
                                         *self.window_size)

    def _browser_window(self, pid):
        """A browser's window, and whether it opened at Pirsel's size."""
        window = self.env.screen.wait_for_window(pid=pid)
        return window, window.size() == self.window_size

    def _panel_loaded(self, after):
        return self.panel.wait_for_report({"olay": LOADED}, timeout=60, after=after)

    def pirsel_panel(self, sandbox=True):
        home = self._home()
        after = len(self.panel.reports)
        start = time.monotonic()
        process = self._pirsel(home, "pirsel-panel" if sandbox else "pirsel-kumsuz-panel",
                               sandbox)
        try:
            report = self._panel_loaded(after)
            shown = process.wait_for_log("debug", "page committed: pirsel://")
            ahead = process.wait_for_log("debug", "panel checked ahead: ")
            script = process.wait_for_log("debug", "panel reachability asked")
            asked = process.wait_for_log(
                "debug", re.compile(r"^navigation request allowed: https://"))
            handshakes = [t for t in self.panel.handshakes if t >= start]
            page_request = next(r for r in self.panel.requests if r.time >= start and r.path == "/")
            handshake = handshakes[0] if handshakes else report.time
            mapped = self.watch.mapped(process.pid, start)
            self._pirsel_window(process.pid)
            time.sleep(self.settle)
            return {"panel": report.time - start, "mapped": mapped - start,
                    "start page": shown.time - start,
                    "script": script.time - shown.time,
                    "reachability": asked.time - script.time,
                    "second navigation": report.time - asked.time,
                    "check ahead": ahead.time - start,
                    "handshake": handshake - start,
                    "connections": sum(1 for t in handshakes if t <= page_request.time),
                    "memory": memory(process.pid), **sandbox_figures(process.pid)}
        finally:
            process.stop()
            home.close()

    def browser_panel(self, key):
        browser = self.browsers[key]
        home = self._home()
        after = len(self.panel.reports)
        start = time.monotonic()
        program = Program(browser.argv(self.panel.url("/"), home),
                          home.env(**browser.env, **self.shader_cache), self._log(f"{key}-panel"))
        try:
            report = self._panel_loaded(after)
            mapped = self.watch.mapped(program.pid, start)
            window, same_size = self._browser_window(program.pid)
            if not same_size and self.window_size:
                # Memory at least is read at the same size.
                window.resize(*self.window_size)
                wait_until(lambda: window.size() == self.window_size, 10, f"{key} resized")
            time.sleep(self.settle)
            return {"panel": report.time - start, "mapped": mapped - start,
                    "memory": memory(program.pid), "same size": same_size,
                    **sandbox_figures(program.pid)}
        finally:
            program.stop()
            home.close()

    def close(self):
        self.watch.close()


# The programs in the table's columns, by their results' key.
COLUMNS = (("pirsel", "Pirsel"), ("surf", "surf"), ("epiphany", "GNOME Web"),
           ("pirsel no sandbox", "no sandbox"))
PEERS = (("surf", "x surf"), ("epiphany", "x Web"))


def report(results, runs, notes=()):
    ms = lambda seconds: seconds * 1000
    start_rows = {key: results[f"{key} start page"] for key, _ in COLUMNS}
    panel_rows = {key: results[f"{key} panel"] for key, _ in COLUMNS}
    browser_rows = [r for key, _ in PEERS for r in start_rows[key] + panel_rows[key]]
    sized = sum(1 for r in browser_rows if r["same size"])
    lines = [f"start-up and memory: medians of {runs} runs after a warm-up, "
             "Pirsel, surf, GNOME Web and Pirsel without its sandbox in turn",
             f"browser windows opened at Pirsel's window size: {sized} of {len(browser_rows)}",
             "no sandbox: Pirsel with WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 "
             "(the web process outside the sandbox; the program's warning seen in every run)",
             *notes, ""]
    row = "{:<47} {:>11} {:>11} {:>7} {:>11} {:>7} {:>11}"
    lines.append(row.format("figure", "Pirsel", "surf", "x surf", "GNOME Web", "x Web",
                            "no sandbox"))

    def line(label, values, unit, ratio=True):
        """One row: each program's median (None: not measured) and, for
        times and memory, Pirsel's ratio to each browser."""
        def shown(value):
            return "" if value is None else unit(value)
        ours = values.get("pirsel")
        ratios = {key: (f"{ours / values[key]:.2f}x"
                        if ratio and ours is not None and values.get(key) else "")
                  for key, _ in PEERS}
        lines.append(row.format(label, shown(ours), shown(values.get("surf")), ratios["surf"],
                                shown(values.get("epiphany")), ratios["epiphany"],
                                shown(values.get("pirsel no sandbox"))))

    def medians(rows, pick, keys=tuple(key for key, _ in COLUMNS)):
        return {key: statistics.median(pick(r) for r in rows[key]) if rows[key] else None
                for key in keys}

    in_ms = lambda value: f"{ms(value):.0f} ms"
    in_mib = lambda value: f"{value:.1f} MiB"
    pirsels = ("pirsel", "pirsel no sandbox")
    line("start-up to the start page loaded", medians(start_rows, lambda r: r["loaded"]), in_ms)
    panel = medians(panel_rows, lambda r: r["panel"])
    line("start-up to the panel page loaded", panel, in_ms)
    for key, name in COLUMNS[1:3]:
        if panel[key] is not None and panel["pirsel"] is not None:
            lines.append(row.format(f"  panel: Pirsel minus {name}",
                                    f"{ms(panel['pirsel'] - panel[key]):+.0f} ms", "", "", "", "",
                                    ""))
    for part, label in (("start page", "start page committed"),
                        ("script", "then until its script asks"),
                        ("reachability", "then until the panel is requested"),
                        ("second navigation", "then until the panel page loaded"),
                        ("check ahead", "(reachability test ahead ended at)"),
                        ("handshake", "(first TLS handshake with the panel at)")):
        line(f"  Pirsel: {label}", medians(panel_rows, lambda r: r[part], pirsels), in_ms)
    line("  Pirsel: TLS handshakes up to the page request",
         medians(panel_rows, lambda r: r["connections"], pirsels), lambda v: f"{v:.0f}",
         ratio=False)
    line("window mapped (start page run)", medians(start_rows, lambda r: r["mapped"]), in_ms)
    line("share of start-up before the window maps",
         medians(start_rows, lambda r: r["mapped"] / r["loaded"]),
         lambda v: f"{100 * v:.0f} %", ratio=False)
    for kind, label in (("all", "PSS once the panel is shown, all processes"),
                        ("ui", "  UI process"), ("web", "  web process(es)"),
                        ("network", "  network process"),
                        ("sandbox", "  sandbox helpers (bwrap, xdg-dbus-proxy)"),
                        ("other", "  other processes")):
        line(label, medians(panel_rows, lambda r: r["memory"].get(kind, 0)), in_mib)
    count = lambda v: f"{v:.0f}"
    line("sandbox helper processes (panel run)", medians(panel_rows, lambda r: r["helpers"]),
         count, ratio=False)
    line("web processes (panel run)", medians(panel_rows, lambda r: r["web processes"]), count,
         ratio=False)

    lines += ["", "the sandbox's own cost: Pirsel minus Pirsel without its sandbox"]
    cost = "{:<47} {:>11} {:>9}"
    for label, rows, pick, unit in (
            ("start-up to the start page loaded", start_rows, lambda r: r["loaded"], "ms"),
            ("start-up to the panel page loaded", panel_rows, lambda r: r["panel"], "ms"),
            ("PSS once the panel is shown, all processes", panel_rows,
             lambda r: r["memory"]["all"], "MiB")):
        values = medians(rows, pick, pirsels)
        if None in values.values():
            continue
        on, off = values["pirsel"], values["pirsel no sandbox"]
        difference = f"{ms(on - off):+.0f} ms" if unit == "ms" else f"{on - off:+.1f} MiB"
        lines.append(cost.format(label, difference, f"{on / off:.2f}x"))

    lines.append("")
    for figure, rows, pick in (("panel", panel_rows, lambda r: r["panel"]),
                               ("start page", start_rows, lambda r: r["loaded"])):
        spreads = [f"{name} {ms(min(map(pick, rows[key]))):.0f}-{ms(max(map(pick, rows[key]))):.0f} ms"
                   for key, name in COLUMNS if rows[key]]
        lines.append(f"spread (min-max) of the {figure} figure: " + ", ".join(spreads))
    return "\n".join(lines)


def main(env, args):
    parser = argparse.ArgumentParser(prog="bench/startup.py")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the panel is shown before memory is read")
    parser.add_argument("--xwatch", required=True)
    parser.add_argument("--ui", required=True, help="the build's start page folder")
    parser.add_argument("--output", help="also write the table to this file")
    parser.add_argument("--cold-shader-cache", action="store_true",
                        help="give every start an empty Mesa shader cache of its own")
    parser.add_argument("--surf-no-compositing", action="store_true",
                        help="run surf with WEBKIT_DISABLE_COMPOSITING_MODE=1")
    args = parser.parse_args(args)
    if pirsel_binary() is None:
        print("bench: no pirsel executable at PIRSEL_BINARY", file=sys.stderr)
        return 1
    env.panel.add_route("/", PANEL_PAGE)
    bench = Bench(env, args)
    starts = [("pirsel start page", bench.pirsel_start_page),
              ("surf start page", lambda: bench.browser_start_page("surf")),
              ("epiphany start page", lambda: bench.browser_start_page("epiphany")),
              ("pirsel no sandbox start page", lambda: bench.pirsel_start_page(sandbox=False))]
    panels = [("pirsel panel", bench.pirsel_panel),
              ("surf panel", lambda: bench.browser_panel("surf")),
              ("epiphany panel", lambda: bench.browser_panel("epiphany")),
              ("pirsel no sandbox panel", lambda: bench.pirsel_panel(sandbox=False))]
    results = {kind: [] for kind, _ in starts + panels}
    try:
        for round_number in range(args.runs + 1):
            # Turn which program goes first from round to round.
            turn = round_number % len(starts)
            order = starts[turn:] + starts[:turn] + panels[turn:] + panels[:turn]
            for kind, run in order:
                try:
                    figures = run()
                except WaitTimeout as timeout:
                    # A figure that never showed is left out of the medians
                    # (the table says "not measured"); the other programs'
                    # figures still count.
                    print(f"bench: {kind}: {timeout}", file=sys.stderr, flush=True)
                    continue
                if round_number > 0:
                    results[kind].append(figures)
            print(f"bench: round {round_number}{' (warm-up)' if round_number == 0 else ''} done",
                  file=sys.stderr, flush=True)
    finally:
        bench.close()
    notes = ["every start with an empty Mesa shader cache" if args.cold_shader_cache
             else "Mesa's shader cache shared by all starts, filled in the warm-up round"]
    if args.surf_no_compositing:
        notes.append("surf without compositing (WEBKIT_DISABLE_COMPOSITING_MODE=1)")
    table = report(results, args.runs, notes)
    print(table, flush=True)
    if args.output:
        Path(args.output).write_text(table + "\n", encoding="utf-8")
    return 0
