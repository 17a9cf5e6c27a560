"""What the engine's network process keeps from page processes that died:
the real program against the test panel, a number of rounds of "navigate
within the panel, then kill the web process, then wait until the page is
back", with the network process's threads and descriptors, and the names of
its threads, read before the first round and after the last. Run through
`tests/e2e/run_e2e.py --script bench/kill_after_navigation.py [--kills N]`.

`--navigations N` navigates N times before each kill; `--no-navigate`
kills right after each page came back instead, with no navigation in
between: the comparison that tells whether the navigation matters.
`--browser epiphany` runs GNOME Web on the same page instead of Pirsel (the
page is brought back by its reload key), to tell the engine's part from the
program's. `--linger S` waits S seconds more before the last reading, to
see whether what grew goes by itself. Kills follow each other quickly, so
the program's back-off grows as it would for a page that keeps killing its
process; the rounds wait for it."""

import argparse
import collections
import os
import signal
import sys
import time
from pathlib import Path

from harness import pirsel_binary
from harness.process import Program

from process_figures import kinds, open_fds, threads
from soak import Soak, StepFailed


def thread_names(pid):
    """How many threads of `pid` carry each name (from /proc/<pid>/task)."""
    names = collections.Counter()
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            names[(task / "comm").read_text().strip()] += 1
        except OSError:
            pass
    return names


def descriptor_kinds(pid):
    """How many descriptors of `pid` are of each kind: "socket", "pipe",
    "anon_inode:[eventfd]", or "file" for a path."""
    found = collections.Counter()
    for fd in Path(f"/proc/{pid}/fd").iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        found["file" if target.startswith("/") else target.split(":[")[0]
              if target.startswith(("socket:", "pipe:")) else target] += 1
    return found


def network_figures(soak):
    pids = kinds(soak.process.pid).get("network", [])
    if len(pids) != 1:
        raise StepFailed(f"expected one network process, found {pids}")
    pid = pids[0]
    return {"pid": pid, "threads": threads(pid), "fds": open_fds(pid),
            "names": thread_names(pid), "descriptors": descriptor_kinds(pid)}


def settle(soak, seconds=3.0):
    """The network process's figures once they held still for `seconds`: a
    connection of a dead page process may take a moment to go."""
    last, since = None, time.monotonic()
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        figures = network_figures(soak)
        key = (figures["threads"], figures["fds"])
        if key != last:
            last, since = key, time.monotonic()
        elif time.monotonic() - since >= seconds:
            return figures
        time.sleep(0.5)
    return figures


class BrowserRounds:
    """The same rounds in GNOME Web, on the same engine: the same page, the
    same navigations, the same kills; after a kill the page comes back by
    the browser's reload key. (surf cannot stand in: it ends with a
    segmentation fault on its reload key once its web process was killed.)"""

    def __init__(self, soak, browser):
        self.soak = soak
        self.browser = browser

    def start(self):
        soak = self.soak
        home = soak.home
        # A private instance keeps its whole profile in the throw-away home
        # and asks nothing on its first start.
        home.start_session_bus()
        argv = ["epiphany", "--private-instance",
                f"--profile={home.path / 'epiphany-profile'}", soak.panel.url("/")]
        env = home.env(GSETTINGS_BACKEND="memory")
        soak.process = Program(argv, env, soak.env.artifacts / f"{self.browser}.log")
        self.window = soak.wait(
            lambda: next(iter(soak.env.screen.windows(pid=soak.process.pid)), None), 60,
            f"{self.browser}'s window")
        soak.wait_loaded(0, seconds=90)

    def kill(self):
        soak = self.soak
        victims = soak.wait(lambda: soak.web_processes(), 30, "a web process")
        after = len(soak.panel.reports)
        for victim in victims:
            try:
                os.kill(victim, signal.SIGKILL)
            except ProcessLookupError:
                pass
        soak.wait(lambda: not set(victims) & set(soak.web_processes()), 30, "the kill")
        # A key pressed while the browser is still putting up its error page
        # can go unheard, so it is pressed again until the page is back.
        for _ in range(11):
            self.window.key("ctrl+r")
            try:
                return soak.wait_loaded(after, seconds=5)
            except StepFailed:
                pass
        return soak.wait_loaded(after, seconds=5)


def main(env, args):
    parser = argparse.ArgumentParser(prog="bench/kill_after_navigation.py")
    parser.add_argument("--kills", type=int, default=10)
    parser.add_argument("--navigations", type=int, default=1,
                        help="navigations within the panel before each kill")
    parser.add_argument("--no-navigate", action="store_true",
                        help="kill right after the page came back, with no navigation first")
    parser.add_argument("--browser", choices=("epiphany",),
                        help="run this browser instead of Pirsel")
    parser.add_argument("--linger", type=float, default=0,
                        help="seconds to wait after the last round before the last reading")
    parser.add_argument("--program-env", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args(args)
    if pirsel_binary() is None and not args.browser:
        print("kill_after_navigation: no pirsel executable at PIRSEL_BINARY", file=sys.stderr)
        return 77
    soak_args = argparse.Namespace(program_env=args.program_env, seed=14, minutes=1,
                                   profile="mixed", only=None)
    soak = Soak(env, soak_args)
    rounds = BrowserRounds(soak, args.browser) if args.browser else soak
    try:
        rounds.start()
        # One round first, so the first death's one-time costs stay out.
        soak.navigate()
        rounds.kill()
        before = settle(soak)
        for _ in range(args.kills):
            for _ in range(0 if args.no_navigate else args.navigations):
                soak.navigate()
            rounds.kill()
        time.sleep(args.linger)
        after = settle(soak)
    finally:
        soak.close()
    grown = after["names"] - before["names"]
    print(f"{args.browser or 'pirsel'}: kills {args.kills} "
          + ("(without a navigation" if args.no_navigate else
             f"(each after {args.navigations} navigation(s)")
          + (f", {args.linger:.0f} s more before the last reading" if args.linger else "")
          + "); "
          f"network process {after['pid']}"
          + (" (a new one)" if after["pid"] != before["pid"] else ""))
    print(f"  threads {before['threads']} -> {after['threads']}, "
          f"descriptors {before['fds']} -> {after['fds']}")
    print("  threads added, by name: "
          + (", ".join(f"{name} +{count}" for name, count in sorted(grown.items())) or "none"))
    grown_fds = after["descriptors"] - before["descriptors"]
    print("  descriptors added, by kind: "
          + (", ".join(f"{kind} +{count}" for kind, count in sorted(grown_fds.items()))
             or "none"))
    print("  threads after, by name: "
          + ", ".join(f"{name} {count}" for name, count in sorted(after["names"].items())))
    return 0
