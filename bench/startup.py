"""Start-up and memory of Pirsel beside surf (Debian's bare WebKitGTK
browser), in the end-to-end harness's private namespace under Xvfb. Run by
bench/run through `tests/e2e/run_e2e.py --script`; prints figures, never
passes or fails on them.

Per round, alternating the two programs, each in a fresh home that shares
only Mesa's shader cache, as a desktop user's programs do:
  start page   Pirsel with the panel down (its start page stays) against
               surf opening a file copy of the same start page;
  panel        Pirsel with the panel up against surf opening the panel page.
The first round is a warm-up and is not counted.

How "loaded" is seen, the same way for both where the pages allow it:
  - the panel page reports its `load` event to the test panel, which stamps
    the report when it arrives (both programs);
  - Pirsel's start page: its "page loaded: <url>" record (the engine's
    load-finished event);
  - surf's start page: surf puts "[<progress>%]" before its window title
    until the engine's load progress reaches 100 %, which the engine reports
    together with load-finished; the watcher stamps the title change as the
    X server delivers it.
Window map times come from the same X watcher for both programs."""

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
from harness.waiting import wait_until

from process_figures import memory

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tools"))
from demo_panel import HOME, STYLE  # noqa: E402  the demo's panel page: a realistic page

LOADED = "bench-yuklendi"
PANEL_PAGE = html_page(
    "Özet · İşletme Yönetim Paneli", HOME,
    'addEventListener("load", function () { rapor({olay: "%s"}); });' % LOADED, STYLE)
# The start page asks the shell through this object; in surf it never
# answers, so the copy stays on "Bağlanılıyor…" as Pirsel's does while it
# waits.
SILENT_BRIDGE = ("window.__PIRSEL_IPC__ = { invoke: function () {"
                 " return new Promise(function () {}); } };\n")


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
    index.write_text(html.replace(marker, '<script src="kopru-yok.js"></script>' + marker),
                     encoding="utf-8")
    return target / "index.html"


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
        # 800 × 600; from then on openbox opens surf's windows at Pirsel's
        # size, so both draw (and hold buffers for) the same number of
        # pixels in every figure.
        self.window_size = None
        # Both programs keep the engine's default rendering policy; this
        # lets surf draw without compositing, to compare with figures taken
        # while Pirsel drew that way.
        self.surf_env = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"} if args.surf_no_compositing else {}
        # Every start gets a fresh home, but a desktop's compiled GL shaders
        # outlive each start: Mesa keeps them in one cache per user, which
        # both programs share. A fresh cache in every start would time the
        # shader compiler (hundreds of milliseconds on llvmpipe) instead of
        # the start a user sees every day; the warm-up round fills it.
        # --cold-shader-cache times the first start after an install instead.
        self.shader_cache = ({} if args.cold_shader_cache else
                             {"MESA_SHADER_CACHE_DIR": str(env.root / "mesa-shader-cache")})

    def _log(self, name):
        self.count += 1
        return self.logs / f"{self.count:03d}-{name}.log"

    def _home(self):
        return self.env.new_home()

    def pirsel_start_page(self):
        self.panel.stop()
        home = self._home()
        start = time.monotonic()
        process = PirselProcess([self.binary], home.env(PIRSEL_LOG="debug", **self.shader_cache),
                                self._log("pirsel-baslangic"), self.env.screen)
        try:
            loaded = process.wait_for_log("debug", "page loaded: pirsel://", timeout=60)
            mapped = self.watch.mapped(process.pid, start)
            self._pirsel_window(process.pid)
            return {"loaded": loaded.time - start, "mapped": mapped - start}
        finally:
            process.stop()
            home.close()
            self.panel.start()

    def surf_start_page(self):
        home = self._home()
        start = time.monotonic()
        surf = Program(["surf", self.copy.as_uri()], home.env(**self.surf_env, **self.shader_cache),
                       self._log("surf-baslangic"))
        try:
            # The first title without surf's "[<progress>%]" prefix, once the
            # page's own title is in it.
            titled = self.watch.wait(
                lambda e: (e[1] == "title" and e[3] == str(surf.pid) and e[0] >= start
                           and not e[4].startswith("[") and "Pirsel" in e[4]),
                "surf's start page loaded")
            mapped = self.watch.mapped(surf.pid, start)
            _, same_size = self._surf_window(surf.pid)
            return {"loaded": titled[0] - start, "mapped": mapped - start,
                    "same size": same_size}
        finally:
            surf.stop()
            home.close()

    def _pirsel_window(self, pid):
        if self.window_size is None:
            self.window_size = self.env.screen.wait_for_window(pid=pid).size()
            self.env.screen.open_at_size("Surf", *self.window_size)

    def _surf_window(self, pid):
        """surf's window, and whether it opened at Pirsel's size."""
        window = self.env.screen.wait_for_window(pid=pid)
        return window, window.size() == self.window_size

    def _panel_loaded(self, after):
        return self.panel.wait_for_report({"olay": LOADED}, timeout=60, after=after)

    def pirsel_panel(self):
        home = self._home()
        after = len(self.panel.reports)
        start = time.monotonic()
        process = PirselProcess([self.binary], home.env(PIRSEL_LOG="debug", **self.shader_cache),
                                self._log("pirsel-panel"), self.env.screen)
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
                    "memory": memory(process.pid)}
        finally:
            process.stop()
            home.close()

    def surf_panel(self):
        home = self._home()
        after = len(self.panel.reports)
        start = time.monotonic()
        surf = Program(["surf", self.panel.url("/")], home.env(**self.surf_env, **self.shader_cache),
                       self._log("surf-panel"))
        try:
            report = self._panel_loaded(after)
            mapped = self.watch.mapped(surf.pid, start)
            window, same_size = self._surf_window(surf.pid)
            if not same_size and self.window_size:
                # Memory at least is read at the same size.
                window.resize(*self.window_size)
                wait_until(lambda: window.size() == self.window_size, 10, "surf resized")
            time.sleep(self.settle)
            return {"panel": report.time - start, "mapped": mapped - start,
                    "memory": memory(surf.pid), "same size": same_size}
        finally:
            surf.stop()
            home.close()

    def close(self):
        self.watch.close()


def median(rows, *keys):
    values = []
    for row in rows:
        value = row
        for key in keys:
            value = value[key]
        values.append(value)
    return statistics.median(values)


def spread(rows, *keys):
    values = sorted(row[keys[0]] if len(keys) == 1 else row[keys[0]][keys[1]] for row in rows)
    return values[0], values[-1]


def report(results, runs, notes=()):
    ms = lambda seconds: seconds * 1000
    p_start, s_start = results["pirsel start page"], results["surf start page"]
    p_panel, s_panel = results["pirsel panel"], results["surf panel"]
    sized = sum(1 for r in s_start + s_panel if r["same size"])
    lines = [f"start-up and memory: medians of {runs} runs after a warm-up, "
             "Pirsel and surf alternating",
             f"surf windows opened at Pirsel's window size: {sized} of {len(s_start + s_panel)}",
             *notes, ""]
    row = "{:<44} {:>11} {:>11} {:>9}"
    lines.append(row.format("figure", "Pirsel", "surf", "ratio"))

    def timing(label, ours, theirs):
        lines.append(row.format(label, f"{ms(ours):.0f} ms", f"{ms(theirs):.0f} ms",
                                f"{ours / theirs:.2f}x"))

    timing("start-up to the start page loaded", median(p_start, "loaded"),
           median(s_start, "loaded"))
    timing("start-up to the panel page loaded", median(p_panel, "panel"), median(s_panel, "panel"))
    extra = median(p_panel, "panel") - median(s_panel, "panel")
    lines.append(row.format("  panel: Pirsel minus surf", f"{ms(extra):+.0f} ms", "", ""))
    for part, label in (("start page", "start page committed"),
                        ("script", "then until its script asks"),
                        ("reachability", "then until the panel is requested"),
                        ("second navigation", "then until the panel page loaded"),
                        ("check ahead", "(reachability test ahead ended at)"),
                        ("handshake", "(first TLS handshake with the panel at)")):
        lines.append(row.format(f"  Pirsel: {label}", f"{ms(median(p_panel, part)):.0f} ms",
                                "", ""))
    lines.append(row.format("  Pirsel: TLS handshakes up to the page request",
                            f"{median(p_panel, 'connections'):.0f}", "", ""))
    timing("window mapped (start page run)", median(p_start, "mapped"), median(s_start, "mapped"))
    share = lambda rows, total: statistics.median(r["mapped"] / r[total] for r in rows)
    lines.append(row.format("share of start-up before the window maps",
                            f"{100 * share(p_start, 'loaded'):.0f} %",
                            f"{100 * share(s_start, 'loaded'):.0f} %", ""))
    for kind, label in (("all", "PSS once the panel is shown, all processes"),
                        ("ui", "  UI process"), ("web", "  web process(es)"),
                        ("network", "  network process")):
        ours = statistics.median(r["memory"].get(kind, 0) for r in p_panel)
        theirs = statistics.median(r["memory"].get(kind, 0) for r in s_panel)
        ratio = f"{ours / theirs:.2f}x" if theirs else ""
        lines.append(row.format(label, f"{ours:.1f} MiB", f"{theirs:.1f} MiB", ratio))
    others = statistics.median(r["memory"].get("other", 0) for r in p_panel)
    if others:
        lines.append(row.format("  other processes (Pirsel)", f"{others:.1f} MiB", "", ""))
    lines.append("")
    lo, hi = spread(p_panel, "panel")
    lines.append(f"spread (min-max) of the panel figure: Pirsel {ms(lo):.0f}-{ms(hi):.0f} ms, "
                 "surf {:.0f}-{:.0f} ms".format(*map(ms, spread(s_panel, "panel"))))
    lo, hi = spread(p_start, "loaded")
    lines.append(f"spread (min-max) of the start page figure: Pirsel {ms(lo):.0f}-{ms(hi):.0f} ms, "
                 "surf {:.0f}-{:.0f} ms".format(*map(ms, spread(s_start, "loaded"))))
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
    kinds = ("pirsel start page", "surf start page", "pirsel panel", "surf panel")
    results = {kind: [] for kind in kinds}
    try:
        for round_number in range(args.runs + 1):
            # Alternate which program goes first from round to round.
            order = [("pirsel start page", bench.pirsel_start_page),
                     ("surf start page", bench.surf_start_page),
                     ("pirsel panel", bench.pirsel_panel), ("surf panel", bench.surf_panel)]
            if round_number % 2:
                order = [order[1], order[0], order[3], order[2]]
            for kind, run in order:
                figures = run()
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
