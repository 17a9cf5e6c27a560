"""What the engine's network process keeps for navigations: the real
program (or GNOME Web, on the same engine, with `--browser epiphany`)
against the test panel, N navigations within the panel to pages of their
own address (with queries and fragments, as the soak's), and the network
and web processes' anonymous memory read after a warm-up of 20 navigations
and after the last. Run through
`tests/e2e/run_e2e.py --script bench/navigation_memory.py [--navigations N]`.
The same steps in both programs tell the engine's part from the
program's."""

import argparse
import sys

from harness import pirsel_binary

from kill_after_navigation import BrowserRounds
from process_figures import sample
from soak import Soak

WARM_UP = 20


def anonymous_mib(soak):
    """The network and web processes' anonymous memory, from one sample."""
    figures = sample(soak.process.pid)
    return {kind: figures.get(kind, {}).get("anonymous_mib", 0.0) for kind in ("network", "web")}


def main(env, args):
    parser = argparse.ArgumentParser(prog="bench/navigation_memory.py")
    parser.add_argument("--navigations", type=int, default=300)
    parser.add_argument("--browser", choices=("epiphany",),
                        help="run this browser instead of Pirsel")
    args = parser.parse_args(args)
    if pirsel_binary() is None and not args.browser:
        print("navigation_memory: no pirsel executable at PIRSEL_BINARY", file=sys.stderr)
        return 77
    soak_args = argparse.Namespace(program_env=[], seed=14, minutes=1, profile="mixed",
                                   only=None)
    soak = Soak(env, soak_args)
    rounds = BrowserRounds(soak, args.browser) if args.browser else soak
    readings = []
    try:
        rounds.start()
        for _ in range(WARM_UP):
            soak.navigate()
        readings.append(anonymous_mib(soak))
        for _ in range(args.navigations):
            soak.navigate()
        readings.append(anonymous_mib(soak))
    finally:
        soak.close()
    before, after = readings
    print(f"{args.browser or 'pirsel'}: {args.navigations} navigations after {WARM_UP}")
    for kind in ("network", "web"):
        grown = after[kind] - before[kind]
        print(f"  {kind} process anonymous memory {before[kind]:.1f} -> {after[kind]:.1f} MiB "
              f"({grown:+.1f} MiB, {grown * 1024 / args.navigations:+.1f} KiB per navigation)")
    return 0
