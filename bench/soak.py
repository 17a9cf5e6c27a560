"""Soak: the real program under a long load in the end-to-end harness's
private namespace, with its memory, descriptors and threads sampled as it
goes. Run by bench/soak (and, short, by CTest) through
`tests/e2e/run_e2e.py --script`.

The load is a profile's steps spread evenly over the set time (default 10
minutes); each step waits for its visible effect before the next starts:
  - panel navigations to pages with queries and fragments;
  - shell requests: full screen on and off (each seen in the window
    manager's state), print (each print dialog closed again), reload through
    the start page, and requests the shell does not know or titles that only
    look like requests (each title put back);
  - manual update checks (the endpoint answers in turn "no content", an
    older version and a server error; each dialog closed);
  - downloads, many under names that are already taken, some started
    together under one name;
  - kills of the web process (the page comes back through the start page);
  - network drops (the default route goes, the page hears "offline", then it
    comes back).
Profile `mixed` (the default) is a heavy load: per 10 minutes 150
navigations, 1,000 shell requests and update checks, 300 downloads, 20 kills
and 10 drops. Profile `workday` is a working day of ten hours compressed into
one hour of soak: per hour of work 60 navigations, 100 shell requests, 12
downloads, one print, one update check, one network drop and a page-process
death every five hours. `--only KIND` keeps one kind of step (navigate,
request, download, crash, update, drop) so that a growth has an owner.

Before the measured run comes a warm-up of one step of every kind, so that
one-time costs (the first print dialog, the first download, the first
crash) stay out of the growth figures. Every 10 s it samples, per process
kind, the proportional set size, the private (dirty) and anonymous memory,
the open descriptors and the threads, and prints each figure's growth per
hour after the warm-up: a least-squares slope with a 95 % confidence
interval, widened for the samples' correlation with their neighbours, so
that a growth within the noise says so.

With --heaptrack, heaptrack attaches to the UI process once the warm-up is
over and writes <artifacts>/heaptrack.ui.zst when the program ends: what it
lists as leaked is what the measured steps allocated and still held at the
end. The program then runs with Malloc=1 and G_SLICE=always-malloc, so
that the engine's own heap and GLib's slabs hand their allocations to the C
allocator, where heaptrack sees each of them.

With --check it fails (exit status 1) when a download goes unreported,
fails, or its file is missing or wrong; when the program ends; when
descriptors or threads of the UI or network process grow beyond a bound
that no leak of one per download or request would stay under; or when the UI
process's heap (its private anonymous memory) grows beyond a bound that a
leak of 64 KiB per download does not stay under. Steps whose effect did not
show are listed without failing the run: on a loaded machine a shell request
the shell takes longer than half a second to read is taken back by the page
script itself, as designed."""

import argparse
import collections
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time
import urllib.parse
from pathlib import Path

from harness import pirsel_binary
from harness.panel import Response, html_page
from harness.process import PirselProcess
from harness.waiting import WaitTimeout, wait_until

from growth import growth_per_hour
from process_figures import kinds, sample

# Steps per hour of soak. A full-screen step is two shell requests; a
# download step starts one to three downloads, 1.45 on average.
PROFILES = {
    "mixed": {"navigate": 900, "full screen": 300, "print": 180, "reload": 600,
              "update": 420, "title": 4200, "download": 1800 / 1.45, "crash": 120,
              "drop": 60},
    # Ten hours of work in one hour: per hour of work 60 navigations, 100
    # shell requests (10 % full screen, 10 % reloads, the rest other
    # requests), 12 downloads, 1 print, 1 update check, 1 network drop and
    # 0.2 page-process deaths.
    "workday": {"navigate": 600, "full screen": 50, "print": 10, "reload": 100,
                "update": 10, "title": 800, "download": 120 / 1.45, "crash": 2,
                "drop": 10},
}
# Hours of work one hour of a profile's soak stands for.
WORK_HOURS_PER_SOAK_HOUR = {"mixed": None, "workday": 10}
# The step kinds --only picks, by the name a reader looks for.
ONLY = {"navigate": ("navigate",), "request": ("full screen", "print", "reload", "title"),
        "download": ("download",), "crash": ("crash",), "update": ("update",),
        "drop": ("drop",)}
# Spread evenly through the run instead of shuffled in: a kill or drop right
# after another one would measure the recovery's back-off, not a workload.
SPACED = ("crash", "drop")
DOWNLOAD_NAMES = ("Rapor.xlsx", "Fatura 2024.pdf", "Şube özeti.csv", "liste.txt")
PREFIX = "PIRSEL-KABUK:"

SAVED = "İndirilenler klasörüne kaydedildi"

# The soak page: reports its load and every notice the shell gives it, asks
# the test panel for the next step and does it.
PAGE_SCRIPT = r"""
(function () {
  var yukleme = String(Math.random()).slice(2);
  var masaustu = window.__MORVA_PIRSEL_MASAUSTU__ || null;
  var bildir = window.__pirselBildir;
  if (bildir) {
    window.__pirselBildir = function (metin, basarili) {
      rapor({ olay: "bildirim", metin: metin, basarili: basarili });
      return bildir.apply(this, arguments);
    };
  }
  addEventListener("online", function () { rapor({ olay: "ag", cevrimici: true }); });
  addEventListener("offline", function () { rapor({ olay: "ag", cevrimici: false }); });
  rapor({ olay: "hazir", yukleme: yukleme, url: location.href, masaustu: !!masaustu,
          cevrimici: navigator.onLine });

  function baslikGeriGeldi(no) {
    if (document.title.indexOf("PIRSEL-KABUK:") === 0) {
      setTimeout(function () { baslikGeriGeldi(no); }, 5);
      return;
    }
    rapor({ olay: "baslik", no: no, baslik: document.title });
  }

  function yap(komut) {
    Array.prototype.slice.call(document.querySelectorAll("iframe.soak-indirme"))
      .forEach(function (cerceve) { cerceve.remove(); });
    if (komut.tur === "git") {
      location.href = komut.adres;
    } else if (komut.tur === "iste") {
      masaustu.iste(komut.istek);
    } else if (komut.tur === "baslik") {
      document.title = komut.baslik;
      baslikGeriGeldi(komut.no);
    } else if (komut.tur === "indir") {
      // One download by a link, as a user starts it; the others of a group
      // in frames of their own, since a second link click in the same turn
      // replaces the first one's navigation.
      var a = document.createElement("a");
      a.href = komut.adresler[0];
      a.download = "";
      document.body.appendChild(a);
      a.click();
      a.remove();
      komut.adresler.slice(1).forEach(function (adres) {
        var cerceve = document.createElement("iframe");
        cerceve.className = "soak-indirme";
        cerceve.style.display = "none";
        cerceve.src = adres;
        document.body.appendChild(cerceve);
      });
    }
  }

  function sor() {
    fetch("/soak/komut?yukleme=" + yukleme, { cache: "no-store" })
      .then(function (yanit) { return yanit.json(); })
      .then(function (komut) {
        if (!komut.tur) { setTimeout(sor, 100); return; }
        rapor({ olay: "alindi", no: komut.no, yukleme: yukleme });
        yap(komut);
        if (komut.tur !== "git") setTimeout(sor, 0);
      })
      .catch(function () { setTimeout(sor, 250); });
  }
  sor();
})();
"""


class StepFailed(Exception):
    """A step whose effect never showed."""


class Commands:
    """The one step waiting for the page, handed only to the page load it is
    meant for, so a page that is going away never swallows it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._waiting = None
        self._target = None
        self._count = 0

    def offer(self, command, target):
        with self._lock:
            self._count += 1
            self._waiting = {**command, "no": self._count}
            self._target = target
            return self._count

    def withdraw(self):
        with self._lock:
            self._waiting = None

    def handle(self, request):
        load = (request.query.get("yukleme") or [""])[0]
        with self._lock:
            command = {}
            if self._waiting is not None and load == self._target:
                command, self._waiting = self._waiting, None
        return Response(json.dumps(command).encode(), 200, "application/json")


class UpdateEndpoint:
    """Answers the update checks in turn: no content, an older version, a
    server error. Never an offer: nothing gets installed."""

    def __init__(self):
        self._answers = [(204, b""), (200, json.dumps({
            "version": "0.0.1", "url": "https://cdn.pirsel.test/eski.exe",
            "signature": "imza"}).encode()), (503, b"")]
        self._next = 0
        self._lock = threading.Lock()

    def handle(self, _request):
        with self._lock:
            status, body = self._answers[self._next % len(self._answers)]
            self._next += 1
        return Response(body, status, "application/json")


class Sampler:
    """Samples the program's processes every `interval` seconds in a
    thread, and once more on demand."""

    def __init__(self, pid, interval, started):
        self.pid = pid
        self.interval = interval
        self.started = started
        self.samples = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="sampler", daemon=True)
        self._thread.start()

    def take(self):
        figures = sample(self.pid)
        with self._lock:
            self.samples.append((time.monotonic() - self.started, figures))
        return figures

    def _run(self):
        while True:
            self.take()
            if self._stop.wait(self.interval):
                return

    def stop(self):
        self._stop.set()
        self._thread.join()


class Soak:
    def __init__(self, env, args):
        self.env = env
        self.panel = env.panel
        self.args = args
        self.random = random.Random(args.seed)
        self.commands = Commands()
        self.updates = UpdateEndpoint()
        self.home = env.new_home()
        self.downloads = {}        # URL -> (suggested name, body)
        self.problems = []
        self.misses = []
        self.done = collections.Counter()
        self.load_id = None
        self.page_url = None
        self.process = None
        self.window = None
        self._pages = 0
        self._files = 0
        self._serve()

    # ----- the test panel's side
    def _serve(self):
        page = html_page("Soak · İşletme Yönetim Paneli", "<h1>Soak</h1><p>Sayfa</p>", PAGE_SCRIPT)
        self.panel.add_route("/", page)
        self.panel.add_route("/soak/sayfa/*", page)
        self.panel.add_handler("/soak/komut", self.commands.handle)
        self.panel.add_handler("/soak/dosya/*", self._file)
        endpoint = urllib.parse.urlsplit(self.env.update_endpoint)
        server = (self.panel if endpoint.hostname == self.env.panel_host
                  else self.env.add_panel(endpoint.hostname))
        server.add_handler(endpoint.path, self.updates.handle)

    def _file(self, request):
        name, body = self.downloads.get(request.path, (None, None))
        if name is None:
            return Response(b"Yok", 404, "text/plain")
        return Response(body, 200, "application/octet-stream", {
            "Content-Disposition": "attachment; filename*=UTF-8''" + urllib.parse.quote(name)})

    # ----- waiting
    def wait(self, condition, seconds, what):
        try:
            return wait_until(condition, seconds, what)
        except WaitTimeout as error:
            if not self.process.running():
                raise StepFailed(f"the program ended ({self.process.returncode}) "
                                 f"waiting for {what}") from None
            raise StepFailed(str(error)) from None

    def wait_report(self, match, after, seconds=60):
        return self.wait(lambda: next((r for r in self.panel.reports[after:] if match(r)), None),
                         seconds, lambda: f"a report; last ones: "
                         f"{[r.text[:120] for r in self.panel.reports[after:]][-5:]}")

    def wait_loaded(self, after, url=None, seconds=60):
        report = self.wait_report(
            lambda r: r.get("olay") == "hazir" and (url is None or r.get("url") == url),
            after, seconds)
        self.load_id = report.get("yukleme")
        self.page_url = report.get("url")
        return report

    def send(self, command, seconds=30):
        """Hands one step to the current page and waits until it took it."""
        after = len(self.panel.reports)
        number = self.commands.offer(command, self.load_id)
        try:
            self.wait_report(lambda r: r.get("olay") == "alindi" and r.get("no") == number,
                             after, seconds)
        finally:
            self.commands.withdraw()
        return after

    def dialog(self, name, seconds=60):
        return self.wait(lambda: next(iter(self.env.screen.windows(pid=self.process.pid,
                                                                   name=name)), None),
                         seconds, f"a window {name!r} of the program")

    # ----- the steps
    def navigate(self):
        self._pages += 1
        path = f"/soak/sayfa/{self._pages}?sira={self._pages}&ay=%C5%9Fubat#satir-{self._pages}"
        url = self.panel.url(path)
        after = self.send({"tur": "git", "adres": path})
        self.wait_loaded(after, url)

    def full_screen(self):
        for state in (True, False):
            self.send({"tur": "iste", "istek": "tam-ekran"})
            self.wait(lambda: ("fullscreen" in self.window.states()) == state, 30,
                      f"full screen {'on' if state else 'off'}")

    def print_dialog(self):
        self.send({"tur": "iste", "istek": "yazdir"})
        dialog = self.dialog("^(Print|Yazd[^ ]*r)$")
        dialog.key("Escape")
        dialog.wait_until_gone(timeout=30)

    def reload(self):
        url = self.page_url
        after = self.send({"tur": "iste", "istek": "yenile"})
        self.wait_loaded(after, url)

    def update_check(self):
        self.send({"tur": "iste", "istek": "guncelleme"})
        # Matched without its non-ASCII letter: xdotool's patterns are not
        # UTF-8 aware.
        dialog = self.dialog("^(G[^ ]*ncel|Denetlenemedi)$")
        dialog.key("Escape")
        dialog.wait_until_gone(timeout=30)

    def title_only(self):
        saved = self.random.choice(["Özet", "Rapor | Şubat | 2024", "a\tb", "x" * 900, ""])
        title = self.random.choice([PREFIX + "bilinmeyen|{stamp}|" + saved,
                                    PREFIX + "Tam-Ekran|{stamp}|" + saved,
                                    PREFIX + "|{stamp}|" + saved,
                                    PREFIX + "yenile-degil|{stamp}|" + saved])
        title = title.format(stamp=int(time.time() * 1000))
        after = len(self.panel.reports)
        number = self.commands.offer({"tur": "baslik", "baslik": title}, self.load_id)
        try:
            report = self.wait_report(lambda r: r.get("olay") == "baslik" and r.get("no") == number,
                                      after, 30)
        finally:
            self.commands.withdraw()
        expected = " ".join(saved.split())
        if report.get("baslik") != expected:
            self.misses.append(f"title {title[:60]!r} came back as {report.get('baslik')[:60]!r}")

    def download(self):
        together = 1 if self.random.random() < 0.7 else self.random.choice((2, 3))
        name = self.random.choice(DOWNLOAD_NAMES)
        paths = []
        for _ in range(together):
            self._files += 1
            path = f"/soak/dosya/{self._files}"
            size = self.random.choice((120, 4096, 65536, 262144))
            body = (f"dosya {self._files}\n".encode() * (size // 12 + 1))[:size]
            self.downloads[path] = (name, body)
            paths.append(path)
        after = self.send({"tur": "indir", "adresler": paths})
        self.wait(lambda: len([r for r in self.panel.reports[after:]
                               if r.get("olay") == "bildirim"]) >= len(paths),
                  60, f"{len(paths)} download notices")

    def kill(self):
        victims = self.wait(lambda: self.web_processes(), 30, "a web process")
        after = len(self.panel.reports)
        records = len(self.process.log_records())
        for victim in victims:
            try:
                os.kill(victim, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.wait(lambda: self.process.log_records("warning", "sayfa işlemi sonlandı", records),
                  60, "the program's record of the page process's end")
        # A page killed again and again comes back after a growing delay.
        self.wait_loaded(after, seconds=180)

    def network(self):
        for online in (False, True):
            after = len(self.panel.reports)
            self.env.network.set_online(online)
            self.wait_report(lambda r: r.get("olay") == "ag" and r.get("cevrimici") == online,
                             after, 30)

    def web_processes(self):
        return kinds(self.process.pid).get("web", [])

    # ----- the run
    def steps(self):
        return {"navigate": self.navigate, "full screen": self.full_screen,
                "print": self.print_dialog, "reload": self.reload, "update": self.update_check,
                "title": self.title_only, "download": self.download, "crash": self.kill,
                "drop": self.network}

    def plan(self):
        rates = PROFILES[self.args.profile]
        kept = ONLY[self.args.only] if self.args.only else tuple(rates)
        hours = self.args.minutes / 60
        count = lambda kind: max(1, round(rates[kind] * hours))
        steps = []
        for kind, step in self.steps().items():
            if kind in kept and kind not in SPACED:
                steps += [(kind, step)] * count(kind)
        self.random.shuffle(steps)
        for kind, step in self.steps().items():
            if kind in kept and kind in SPACED:
                n = count(kind)
                for i in range(n):
                    steps.insert((i * 2 + 1) * len(steps) // (2 * n), (kind, step))
        return steps

    def start(self):
        extra = dict(setting.split("=", 1) for setting in self.args.program_env)
        self.process = PirselProcess([pirsel_binary()],
                                     self.home.env(PIRSEL_LOG="debug", **extra),
                                     self.env.artifacts / "pirsel.log", self.env.screen)
        self.window = self.process.wait_for_window(timeout=60)
        self.wait_loaded(0, seconds=90)
        # The automatic update check runs a few seconds after the start; a
        # manual check while it runs is answered with a record, not a dialog.
        self.process.wait_for_log(None, "güncelleme", timeout=60)

    def do(self, kind, step):
        """One step; a step whose effect did not show is listed, and the
        window brought back to a known state. Answers whether the program
        still runs."""
        try:
            step()
            self.done[kind] += 1
        except StepFailed as error:
            self.misses.append(f"{kind}: {error}")
            print(f"soak: {kind} step failed: {error}", file=sys.stderr, flush=True)
            if not self.process.running():
                return False
            self.recover()
        return True

    def warm_up(self):
        """One step of every kind, whatever the run measures."""
        for kind, step in self.steps().items():
            if not self.do(kind, step):
                return False
        return True

    def run(self, steps):
        began = time.monotonic()
        spacing = self.args.minutes * 60 / len(steps)
        pace = threading.Event()
        print(f"soak: {len(steps)} steps over {self.args.minutes} min", file=sys.stderr, flush=True)
        for index, (kind, step) in enumerate(steps):
            if time.monotonic() - began > self.args.minutes * 60 * 3:
                # Steps that each wait out their time limit would otherwise
                # stretch the run without end.
                self.misses.append(f"load stopped after {index} of {len(steps)} steps: "
                                   "three times the set time has passed")
                break
            due = began + index * spacing
            pace.wait(max(0.0, due - time.monotonic()))
            if not self.do(kind, step):
                break
            if index % 50 == 49:
                print(f"soak: {index + 1}/{len(steps)} steps, "
                      f"{time.monotonic() - began:.0f} s", file=sys.stderr, flush=True)
        return time.monotonic() - began

    def recover(self):
        """After a step that showed nothing: the network up, the window back
        out of full screen and without dialogs, and the steps sent to the
        page that loaded last."""
        self.env.network.set_online(True)
        for window in self.env.screen.windows(pid=self.process.pid):
            if window != self.window:
                window.key("Escape")
        if "fullscreen" in self.window.states():
            self.window.set_fullscreen(False)
        loads = [r for r in self.panel.reports if r.get("olay") == "hazir"]
        if loads:
            self.load_id, self.page_url = loads[-1].get("yukleme"), loads[-1].get("url")

    # ----- what the downloads left
    def check_downloads(self):
        """Every download told the page once, with success, and its file is
        there with the bytes sent. Answers (figures, problems)."""
        problems = []
        notices = [r for r in self.panel.reports if r.get("olay") == "bildirim"]
        failed = [n for n in notices if not n.get("basarili")]
        started = self.process.log_records("debug", "download of ")
        started = [r for r in started if r.text.endswith(" started")]
        files = {p.name: p.read_bytes() for p in self.home.downloads.iterdir() if p.is_file()}
        named = collections.Counter()
        for notice in notices:
            text = notice.get("metin") or ""
            if notice.get("basarili") and text.startswith("İndirildi: ") and text.endswith(SAVED):
                named[text[len("İndirildi: "):-len(" · " + SAVED)]] += 1
        bodies = collections.Counter(body for _name, body in self.downloads.values())
        found = collections.Counter(files.values())
        missing = sum((bodies - found).values())
        if len(started) != len(self.downloads):
            problems.append(f"{len(self.downloads)} downloads clicked, {len(started)} started")
        if len(notices) != len(self.downloads):
            problems.append(f"{len(self.downloads)} downloads, {len(notices)} notices")
        if failed:
            problems.append(f"{len(failed)} downloads failed: {failed[0].text}")
        if missing:
            problems.append(f"{missing} downloaded files missing or not as sent")
        doubled = [name for name, times in named.items() if times > 1]
        if doubled:
            problems.append(f"notices name a file twice: {doubled[:3]}")
        unknown = [name for name in named if name not in files]
        if unknown:
            problems.append(f"notices name files that are not there: {unknown[:3]}")
        figures = {"downloads": len(self.downloads), "started": len(started),
                   "notices": len(notices), "failed": len(failed), "files": len(files),
                   "missing": missing,
                   "same-name": sum(1 for n in files if "(" in n)}
        return figures, problems

    def close(self):
        if self.process is not None:
            self.process.stop()
        self.home.close()


def series(samples, kind, key, since=0.0):
    return [(t, figures[kind][key]) for t, figures in samples if t >= since and kind in figures]


FIGURES = {"pss_mib": ("PSS MiB", "{:.1f}", "{:+.1f} ± {:.1f}"),
           "private_mib": ("private", "{:.1f}", "{:+.1f} ± {:.1f}"),
           "anonymous_mib": ("anon", "{:.1f}", "{:+.1f} ± {:.1f}"),
           "fds": ("fds", "{:.0f}", "{:+.0f} ± {:.0f}"),
           "threads": ("threads", "{:.0f}", "{:+.0f} ± {:.0f}"),
           "processes": ("count", "{:.0f}", "{:+.0f} ± {:.0f}")}


def figures_table(samples, warm_up, per):
    """Every figure's first, last, smallest and largest value and its growth
    after the warm-up, per hour of soak (`per` names what an hour of soak
    stands for: an hour, or a working day)."""
    row = "{:<9} {:<8} {:>8} {:>8} {:>8} {:>8}  {:>17}  {}"
    lines = [row.format("process", "figure", "first", "last", "min", "max", f"growth/{per}", "")]
    for kind in ("ui", "web", "network", "sandbox", "all"):
        for key, (name, form, growth_form) in FIGURES.items():
            values = series(samples, kind, key)
            if not values:
                continue
            growth = growth_per_hour(series(samples, kind, key, warm_up))
            just = [v for _, v in values]
            lines.append(row.format(kind, name, *(form.format(v) for v in (
                just[0], just[-1], min(just), max(just))),
                growth_form.format(growth.per_hour, growth.half_width),
                "within noise" if growth.within_noise else ""))
    return lines


def growth_problems(samples, warm_up, heap_bound_mib):
    """Descriptors or threads of the UI or network process that climbed well
    above what they held after the warm-up, and private anonymous memory
    (the heap) of the UI process that rose more than `heap_bound_mib` over
    its lowest value in the first quarter after the warm-up. Private_Dirty
    is no good for a bound: it also counts shared-memory images that only
    this process maps, and those come and go with the window's size (5–8 MiB
    at full screen)."""
    problems = []
    for kind, key, bound_of in (
            ("ui", "fds", lambda base: base + max(16, base // 2)),
            ("ui", "threads", lambda base: base + max(12, base // 2)),
            ("network", "fds", lambda base: base + max(16, base // 2)),
            ("network", "threads", lambda base: base + max(12, base // 2)),
            ("ui", "anonymous_mib", lambda base: base + heap_bound_mib)):
        after = [v for _t, v in series(samples, kind, key, warm_up)]
        if len(after) < 2:
            continue
        base = min(after[: max(1, len(after) // 4)])
        bound = bound_of(base)
        if after[-1] > bound:
            shown = [round(v, 1) for v in after]
            problems.append(f"{kind} {key} grew from {base:.6g} to {after[-1]:.6g} "
                            f"(bound {bound:.6g}): {shown}")
    return problems


def attach_heap_profiler(pid, output):
    """heaptrack on the running UI process from now on, so that what the
    warm-up allocated for good is not counted; it writes its file when the
    program ends."""
    return subprocess.Popen(["heaptrack", "--output", str(output), "--pid", str(pid)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def main(env, args):
    parser = argparse.ArgumentParser(prog="bench/soak.py")
    parser.add_argument("minutes", nargs="?", type=float, help="as --minutes")
    parser.add_argument("--minutes", dest="minutes_option", type=float, default=10)
    parser.add_argument("--profile", choices=sorted(PROFILES), default="mixed")
    parser.add_argument("--only", choices=sorted(ONLY),
                        help="only this kind of step after the warm-up")
    parser.add_argument("--interval", type=float, default=10, help="seconds between samples")
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--check", action="store_true",
                        help="fail on lost downloads, steps without effect or unbounded growth")
    # Two minutes of the mixed load grow the UI process's heap by about 1 MiB
    # after the warm-up; a leak of 64 KiB per download adds about 4 MiB.
    parser.add_argument("--heap-bound", type=float, default=3.0,
                        help="MiB of UI heap growth --check allows after the warm-up")
    parser.add_argument("--program-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the program (MALLOC_ARENA_MAX=2)")
    parser.add_argument("--heaptrack", action="store_true",
                        help="profile the UI process's heap after the warm-up (sets Malloc=1 "
                        "and G_SLICE=always-malloc unless --program-env gives them)")
    parser.add_argument("--output", help="also write the report to this file")
    args = parser.parse_args(args)
    if args.minutes is None:
        args.minutes = args.minutes_option
    if args.heaptrack:
        # The engine allocates from a heap of its own, which heaptrack never
        # sees, and GLib hands out small blocks from slabs of its own; with
        # these variables both go to the C allocator, block by block.
        for setting in ("Malloc=1", "G_SLICE=always-malloc"):
            name = setting.split("=", 1)[0] + "="
            if not any(given.startswith(name) for given in args.program_env):
                args.program_env.append(setting)
    if pirsel_binary() is None:
        print("soak: no pirsel executable at PIRSEL_BINARY", file=sys.stderr)
        return 77
    soak = Soak(env, args)
    sampler = None
    profiler = None
    try:
        soak.start()
        started = time.monotonic()
        sampler = Sampler(soak.process.pid, args.interval, started)
        running = soak.warm_up()
        warm_up = time.monotonic() - started
        sampler.take()
        if args.heaptrack and running:
            profiler = attach_heap_profiler(soak.process.pid, env.artifacts / "heaptrack.ui")
        elapsed = soak.run(soak.plan()) if running else 0.0
        running = soak.process.running()
        sampler.stop()
        if running:
            sampler.take()
        downloads, download_problems = soak.check_downloads()
    finally:
        if sampler is not None:
            sampler.stop()
        soak.close()
        if profiler is not None:
            output = profiler.communicate(timeout=600)[0].decode("utf-8", "replace")
            print(output, file=sys.stderr, flush=True)
    problems = list(soak.problems) + download_problems
    if not running:
        problems.append(f"the program ended with status {soak.process.returncode}")
    problems += growth_problems(sampler.samples, warm_up, args.heap_bound)

    work_hours = WORK_HOURS_PER_SOAK_HOUR[args.profile]
    per = "day" if work_hours else "h"
    lines = [f"soak: profile {args.profile}"
             + (f", only {args.only}" if args.only else "")
             + (f" ({work_hours} hours of work per hour of soak)" if work_hours else "")
             + (f", program environment {' '.join(args.program_env)}" if args.program_env
                else "")
             + (", heaptrack attached after the warm-up (its own memory counts in the UI "
                "process's figures)" if args.heaptrack else ""),
             f"{elapsed / 60:.1f} min of load after a {warm_up:.0f} s warm-up, "
             f"{len(sampler.samples)} samples every {args.interval:.0f} s; growth per "
             + ("working day" if work_hours else "hour")
             + " from the samples after the warm-up (± its 95 % interval); load average "
             "at the end {:.1f} {:.1f} {:.1f}".format(*os.getloadavg()),
             "steps done (warm-up included): "
             + ", ".join(f"{k} {v}" for k, v in sorted(soak.done.items())),
             "shell requests: {}".format(
                 soak.done["full screen"] * 2 + sum(soak.done[k] for k in (
                     "print", "reload", "title"))),
             "downloads: " + ", ".join(f"{k} {v}" for k, v in downloads.items()),
             ""]
    lines += figures_table(sampler.samples, warm_up, per)
    lines.append("")
    lines += [f"step without effect: {m}" for m in soak.misses] or ["steps without effect: none"]
    lines += [f"problem: {p}" for p in problems] or ["problems: none"]
    report = "\n".join(lines)
    print(report, flush=True)
    (env.artifacts / "samples.json").write_text(
        json.dumps({"warm_up": warm_up, "samples": sampler.samples}), encoding="utf-8")
    if args.output:
        Path(args.output).write_text(report + "\n", encoding="utf-8")
    return 1 if args.check and problems else 0
