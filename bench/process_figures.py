"""Figures of a program and the processes below it, read from /proc: what
kind each process is (the UI process, WebKit's web and network processes,
the sandbox's helpers), its proportional set size, its private memory, its
open file descriptors and its threads."""

import os
from pathlib import Path

from harness.process import process_tree

KINDS = ("ui", "web", "network", "sandbox", "other")
# What WebKit starts to confine its web processes: bwrap (twice per web
# process: the outer one and the namespace's first process) and the D-Bus
# filter between the web process and the session's buses.
SANDBOX_HELPERS = ("bwrap", "xdg-dbus-proxy")


def rollup_kib(pid):
    """The memory totals of `pid` in KiB from smaps_rollup: {"Pss": …,
    "Private_Dirty": …, "Anonymous": …, …}; empty once the process is gone."""
    figures = {}
    try:
        for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
            name, _, rest = line.partition(":")
            fields = rest.split()
            if len(fields) == 2 and fields[1] == "kB":
                figures[name] = int(fields[0])
    except OSError:
        pass
    return figures


def pss_kib(pid):
    return rollup_kib(pid).get("Pss", 0)


def open_fds(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def threads(pid):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("Threads:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    """The program's file name (the kernel's own name is cut to 15 bytes)."""
    try:
        argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0", 1)[0]
        return os.path.basename(argv0.decode("utf-8", "replace"))
    except OSError:
        return "?"


def kinds(pid):
    """The processes of the tree under `pid`, by kind: {kind: [pid, ...]}."""
    found = {}
    for member in process_tree(pid):
        name = process_name(member)
        kind = ("web" if name == "WebKitWebProcess" else
                "network" if name == "WebKitNetworkProcess" else
                "sandbox" if name in SANDBOX_HELPERS
                else "ui" if member == pid else "other")
        found.setdefault(kind, []).append(member)
    return found


def memory(pid):
    """PSS in MiB per process kind (UI, web, network, sandbox, other) and in
    all."""
    figures = {kind: sum(pss_kib(member) for member in members) / 1024
               for kind, members in kinds(pid).items()}
    figures["all"] = sum(figures.values())
    return figures


def sample(pid):
    """{kind: {"processes", "pss_mib", "private_mib", "anonymous_mib", "fds",
    "threads"}} for every kind present, and "all" over them. Private memory
    is the dirty pages no other process shares: unlike PSS, it does not move
    when another process maps or drops the same library pages."""
    figures = {}
    for kind, members in kinds(pid).items():
        rollups = [rollup_kib(m) for m in members]
        figures[kind] = {"processes": len(members),
                         "pss_mib": sum(r.get("Pss", 0) for r in rollups) / 1024,
                         "private_mib": sum(r.get("Private_Dirty", 0) for r in rollups) / 1024,
                         "anonymous_mib": sum(r.get("Anonymous", 0) for r in rollups) / 1024,
                         "fds": sum(open_fds(m) for m in members),
                         "threads": sum(threads(m) for m in members)}
    figures["all"] = {key: sum(f[key] for f in figures.values())
                      for key in ("processes", "pss_mib", "private_mib", "anonymous_mib",
                                  "fds", "threads")}
    return figures
