"""Runs one test file in a private mount and network namespace.

Outside, it records the machine's trust store, hosts and resolver files, its
network set-up and the program-related parts of the real home folder, re-runs
itself inside `unshare --mount --net`, and afterwards fails the run if any of
them changed. Inside, it sets up the Environment and runs the file's tests."""

import hashlib
import importlib.util
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from . import environment

E2E_DIR = Path(__file__).resolve().parent.parent
INSIDE_FLAG = "--inside-namespace"
SCRIPT_FLAG = "--script-inside-namespace"
SKIP = 77  # CTest's SKIP_RETURN_CODE for the e2e tests

# The real files the namespace hides; the outer runner passes them open to the
# inner one so harness checks can read the originals.
REAL_FILES = {"trust_store": environment.TRUST_STORE, "hosts": environment.HOSTS}

# Entries of the real home folder a desktop program of ours could create.
_HOME_WORDS = ("pirsel", "morva", "surf", "webkit", "mimeapps.list", "applications",
               "user-dirs", "recently-used", "Downloads")


def _digest(path):
    try:
        return hashlib.sha256(Path(path).read_bytes()).hexdigest()
    except OSError as error:
        return f"unreadable: {error.strerror}"


def _home_entries(home):
    found = {}
    for folder in (home, home / ".config", home / ".local" / "share", home / ".cache",
                   home / ".local" / "state", home / ".local" / "share" / "applications"):
        try:
            names = os.listdir(folder)
        except OSError:
            continue
        for name in names:
            if any(word.lower() in name.lower() for word in _HOME_WORDS):
                path = folder / name
                try:
                    found[str(path)] = path.stat().st_mtime_ns
                except OSError:
                    pass
    return found


# What installing the package would put on the machine: package tests install
# it into a throw-away copy of the system only.
_PACKAGE_PATHS = ("/usr/bin/pirsel", "/usr/share/applications/com.morvayazilim.pirsel.desktop",
                  "/usr/share/metainfo/com.morvayazilim.pirsel.metainfo.xml", "/usr/share/doc/pirsel")


def snapshot():
    """What the run must leave untouched on the machine."""
    home = Path(os.path.expanduser("~"))
    def out(*argv):
        return subprocess.run(argv, capture_output=True, text=True).stdout
    return {
        "pirsel package": out("dpkg-query", "--show", "--showformat=${Status} ${Version}",
                              "pirsel"),
        "pirsel package files": [p for p in _PACKAGE_PATHS if os.path.lexists(p)],
        **{f"sha256 {p}": _digest(p) for p in (environment.TRUST_STORE, environment.HOSTS,
                                                environment.RESOLV_CONF)},
        "home listing": sorted(os.listdir(home)) if home.is_dir() else [],
        "home": _home_entries(home),
        "routes": out("ip", "route", "show", "table", "all"),
        "links": out("ip", "-brief", "link"),
        "iptables": out("iptables", "-S"),
    }


def run(test_file, args, script=False):
    """The outer side: re-run inside a fresh namespace and check the machine
    afterwards. Returns the exit status. With `script`, the file is not a test
    file but a script whose `main(environment, args)` runs inside."""
    if os.geteuid() != 0:
        print("e2e tests need root (a private mount and network namespace)", file=sys.stderr)
        return SKIP
    for tool in ("unshare", "Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "openssl",
                 "ip", "iptables", "import"):
        if shutil.which(tool) is None:
            print(f"e2e tests need {tool}; run tools/install-deps", file=sys.stderr)
            return SKIP
    before = snapshot()
    handles = {name: open(path, "rb") for name, path in REAL_FILES.items()}
    env = dict(os.environ)
    for given_path in ("PIRSEL_BINARY", "PIRSEL_E2E_PACKAGE"):
        if env.get(given_path):
            # The inner run has another working folder.
            env[given_path] = str(Path(env[given_path]).resolve())
    env["PIRSEL_E2E_OUTER_NETNS"] = str(os.stat("/proc/self/ns/net").st_ino)
    env["PIRSEL_E2E_REAL_FILES"] = ",".join(f"{n}={h.fileno()}" for n, h in handles.items())
    env["PIRSEL_E2E_REAL_DIGESTS"] = ",".join(
        f"{n}={before[f'sha256 {p}']}" for n, p in REAL_FILES.items())
    try:
        status = subprocess.run(
            ["unshare", "--mount", "--net", sys.executable, "-m", "harness.runner",
             SCRIPT_FLAG if script else INSIDE_FLAG, str(Path(test_file).resolve()), *args],
            cwd=E2E_DIR, env={**env, "PYTHONPATH": str(E2E_DIR)},
            pass_fds=[h.fileno() for h in handles.values()]).returncode
    finally:
        for handle in handles.values():
            handle.close()
    after = snapshot()
    changed = [key for key in before if before[key] != after[key]]
    if changed:
        for key in changed:
            print(f"e2e run changed the machine: {key}\n  before: {before[key]}\n"
                  f"  after:  {after[key]}", file=sys.stderr)
        return 1
    return status


def real_file(name):
    """Inside the namespace: the bytes of a real file the namespace hides
    ("trust_store" or "hosts"), read through the descriptor the outer runner
    passed, and its digest recorded before the run."""
    fds = dict(item.split("=") for item in os.environ["PIRSEL_E2E_REAL_FILES"].split(","))
    digests = dict(item.split("=") for item in os.environ["PIRSEL_E2E_REAL_DIGESTS"].split(","))
    with open(f"/proc/self/fd/{fds[name]}", "rb") as handle:
        return handle.read(), digests[name]


def _load(name, path):
    sys.path.insert(0, str(Path(path).parent))
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    return module


def _inside(test_file, args, script=False):
    if str(os.stat("/proc/self/ns/net").st_ino) == os.environ.get("PIRSEL_E2E_OUTER_NETNS"):
        print("refusing to set up the e2e world outside a private network namespace",
              file=sys.stderr)
        return 2
    name = Path(test_file).stem
    artifacts = Path(os.environ.get("PIRSEL_E2E_ARTIFACTS") or "/tmp/pirsel-e2e-artifacts") / name
    shutil.rmtree(artifacts, ignore_errors=True)
    print(f"e2e artifacts (logs, screenshots): {artifacts}", file=sys.stderr, flush=True)
    display = os.environ.get("DISPLAY") if script else None
    env, root = environment.make_environment(artifacts, display)
    try:
        module = _load(name, test_file)
        if script:
            return module.main(env, args)
        program = unittest.main(module=module, argv=[test_file, "-v", *args], exit=False)
        result = program.result
        return 0 if result.wasSuccessful() else 1
    finally:
        env.close()
        if os.environ.get("PIRSEL_E2E_KEEP"):
            print(f"kept {root}", file=sys.stderr)
        else:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] in (INSIDE_FLAG, SCRIPT_FLAG):
        sys.exit(_inside(sys.argv[2], sys.argv[3:], script=sys.argv[1] == SCRIPT_FLAG))
    sys.exit(run(sys.argv[1], sys.argv[2:]))
