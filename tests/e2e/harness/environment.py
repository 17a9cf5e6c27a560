"""The private world one test file runs in: network namespace set-up, test
CA and host names, hosts and trust store mounts, the X display, the shared
test panel, per-test home folders and an optional session bus."""

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import urlsplit

from .panel import TestPanel
from .tls import TestAuthority
from .waiting import wait_until
from .x11 import SCREEN_SIZE, Screen

# The build's panel host and update endpoint, given by CTest; the defaults are
# those of a development build.
PANEL_HOST = os.environ.get("PIRSEL_E2E_PANEL_HOST") or "panel.pirsel.test"
UPDATE_ENDPOINT = (os.environ.get("PIRSEL_E2E_UPDATE_ENDPOINT")
                   or f"https://{PANEL_HOST}/masaustu/latest.json")

# Names every test can use. The panel host's look-alikes serve the navigation
# tests; other.pirsel.test has an address of its own so a test can put a
# distinct server behind it (Environment.add_panel).
DEFAULT_HOSTS = {
    PANEL_HOST: "127.0.0.1",
    f"sub.{PANEL_HOST}": "127.0.0.1",
    f"{PANEL_HOST}.evil.test": "127.0.0.1",
    "other.pirsel.test": "127.0.0.2",
    "pirsel.test": "127.0.0.1",
}
_update_host = urlsplit(UPDATE_ENDPOINT).hostname
if _update_host:
    DEFAULT_HOSTS.setdefault(_update_host, "127.0.0.1")

# A documentation-range address on lo: without one non-loopback IPv4 address
# glibc's AI_ADDRCONFIG look-ups (GLib's resolver) find no /etc/hosts names.
NON_LOOPBACK_ADDRESS = "192.0.2.1/32"

TRUST_STORE = Path("/etc/ssl/certs/ca-certificates.crt")
HOSTS = Path("/etc/hosts")
RESOLV_CONF = Path("/etc/resolv.conf")

# Passed on to every program so sanitizer builds keep their settings.
_PASSED_ON = ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TZ")

_current = None


def current():
    """The Environment of this process (set up by the runner)."""
    if _current is None:
        raise RuntimeError("no e2e environment: run test files through tests/e2e/run_e2e.py")
    return _current


def _run(*argv):
    subprocess.run([str(a) for a in argv], check=True)


class Network:
    """The namespace's network as GLib sees it. A veth pair with both ends up
    inside the namespace; a default route over it makes GLib's network monitor
    (and pages' navigator.onLine) report the network as available, removing
    it makes it unavailable. Also adds silent-address DROP rules."""

    LINK, PEER = "pe2e0", "pe2e1"

    def __init__(self):
        _run("ip", "link", "add", self.LINK, "type", "veth", "peer", "name", self.PEER)
        _run("ip", "link", "set", self.LINK, "up")
        _run("ip", "link", "set", self.PEER, "up")
        self._drops = []
        self.set_online(True)

    @property
    def online(self):
        out = subprocess.run(["ip", "route", "show", "default"], capture_output=True,
                             text=True, check=True).stdout
        return bool(out.strip())

    def set_online(self, online):
        if online:
            _run("ip", "route", "replace", "default", "dev", self.LINK)
        elif self.online:
            _run("ip", "route", "del", "default")

    def drop(self, address, port=None, uid=None):
        """Silently drops outgoing packets to `address` (and `port`, TCP):
        connections there hang instead of being refused. With `uid`, only
        the packets of that user's programs (a proxy running as another
        user still gets through)."""
        rule = ["OUTPUT", "-d", address]
        if port is not None:
            rule += ["-p", "tcp", "--dport", str(port)]
        if uid is not None:
            rule += ["-m", "owner", "--uid-owner", str(uid)]
        rule += ["-j", "DROP"]
        _run("iptables", "-I", *rule)
        self._drops.append(rule)

    def clear_drops(self):
        while self._drops:
            _run("iptables", "-D", *self._drops.pop())

    def reset(self):
        self.clear_drops()
        self.set_online(True)


class Home:
    """A fresh home folder with every XDG folder inside it, a download folder
    named in user-dirs.dirs, and a recording default handler for http,
    https, mailto and tel URLs."""

    OPENER = "pirsel-test-opener.desktop"
    SCHEMES = ("http", "https", "mailto", "tel")

    def __init__(self, folder, display_env):
        self.root = Path(folder)
        self.path = self.root / "home"
        self.config = self.path / ".config"
        self.data = self.path / ".local" / "share"
        self.cache = self.path / ".cache"
        self.state = self.path / ".local" / "state"
        self.downloads = self.path / "Downloads"
        self.runtime = self.root / "runtime"
        for folder in (self.config, self.data / "applications", self.cache, self.state,
                       self.downloads):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime.mkdir(mode=0o700, exist_ok=True)
        (self.config / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n', encoding="utf-8")
        self.opened_urls_file = self.root / "opened-urls.txt"
        self.opened_urls_file.touch()
        recorder = self.root / "record-url"
        recorder.write_text(
            f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened_urls_file}'\n", encoding="utf-8")
        recorder.chmod(0o755)
        mimes = ";".join(f"x-scheme-handler/{s}" for s in self.SCHEMES)
        (self.data / "applications" / self.OPENER).write_text(
            "[Desktop Entry]\nType=Application\nName=Pirsel test opener\n"
            f"Exec={recorder} %u\nNoDisplay=true\nMimeType={mimes};\n", encoding="utf-8")
        (self.config / "mimeapps.list").write_text(
            "[Default Applications]\n"
            + "".join(f"x-scheme-handler/{s}={self.OPENER}\n" for s in self.SCHEMES),
            encoding="utf-8")
        self._env = {
            **display_env,
            "HOME": str(self.path),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_STATE_HOME": str(self.state),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
        }
        self.bus = None
        self.accessible = False

    def env(self, **extra):
        """The environment for a program of this home (without a session bus
        unless start_session_bus() was called; with the accessibility bridge
        switched off unless enable_accessibility() was called)."""
        env = dict(self._env)
        if self.bus is not None:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        if self.accessible:
            env.pop("NO_AT_BRIDGE", None)
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def enable_accessibility(self):
        """Programs started afterwards join the accessibility tree: they get
        a session bus, on which the accessibility bus starts on demand, and
        NO_AT_BRIDGE is no longer set for them."""
        self.accessible = True
        return self.start_session_bus()

    def start_session_bus(self):
        if self.bus is None:
            self.bus = SessionBus(self.root / "bus", self.env())
        return self.bus

    def opened_urls(self):
        return self.opened_urls_file.read_text(encoding="utf-8").splitlines()

    def wait_for_opened_url(self, match=None, timeout=None, after=0):
        """Waits until the default handler was given a URL (index >= `after`)
        equal to `match` (a string), matching it (a compiled regular
        expression or a callable), or any URL (None); returns it."""
        if match is None:
            test = lambda _u: True
        elif hasattr(match, "search"):
            test = lambda u: match.search(u) is not None
        elif callable(match):
            test = match
        else:
            test = lambda u: u == match
        return wait_until(lambda: next((u for u in self.opened_urls()[after:] if test(u)), None),
                          timeout, lambda: f"the default handler to get {match!r}; got "
                                           f"{self.opened_urls()[after:]}")

    def close(self):
        if self.bus is not None:
            self.bus.close()
            self.bus = None


class SessionBus:
    """A private dbus-daemon session bus."""

    def __init__(self, folder, env):
        folder.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
             f"--address=unix:path={folder / 'socket'}"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()


class Environment:
    """Everything shared by the tests of one file, inside its namespace."""

    def __init__(self, root, artifacts, display=None):
        self.root = Path(root)
        self.artifacts = Path(artifacts)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.panel_host = PANEL_HOST
        self.update_endpoint = UPDATE_ENDPOINT
        self._closers = []
        self._screens = {}
        self._homes = 0
        self.authority = TestAuthority(self.root / "ca")
        self.hosts = dict(DEFAULT_HOSTS)
        self._hosts_file = self.root / "hosts"
        self._write_hosts()
        resolv = self.root / "resolv.conf"
        # Names outside the hosts file fail at once instead of waiting on a
        # name server that cannot be reached.
        resolv.write_text("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
        for source, target in ((self.authority.bundle, TRUST_STORE),
                               (self._hosts_file, HOSTS), (resolv, RESOLV_CONF)):
            _run("mount", "--bind", source, target)
        _run("ip", "link", "set", "lo", "up")
        _run("ip", "addr", "add", NON_LOOPBACK_ADDRESS, "dev", "lo")
        self.network = Network()
        self.base_env = {k: os.environ[k] for k in _PASSED_ON if k in os.environ}
        self.base_env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "NO_AT_BRIDGE": "1",
                              "GDK_BACKEND": "x11", "GIO_USE_VFS": "local"})
        if display is not None and os.environ.get("XAUTHORITY"):
            self.base_env["XAUTHORITY"] = os.environ["XAUTHORITY"]
        # Home of the window managers, away from the tests' homes.
        self._session = Home(self.root / "session", self.base_env)
        self.screen = Screen(self.artifacts, self._session.env(), display)
        self._closers.append(self.screen.close)
        self.base_env["DISPLAY"] = self.screen.display
        self.panel = TestPanel(self.authority, self.panel_host, log=self.log).start()
        self._panels = [self.panel]

    @staticmethod
    def log(text):
        print(f"[e2e] {text}", file=sys.stderr, flush=True)

    def _write_hosts(self):
        lines = ["127.0.0.1 localhost", "::1 localhost"]
        for name, addresses in self.hosts.items():
            if isinstance(addresses, str):
                addresses = [addresses]
            lines += [f"{address} {name}" for address in addresses]
        self._hosts_file.write_text("\n".join(lines) + "\n", encoding="utf-8")

    def add_host(self, name, address="127.0.0.1"):
        """Adds (or moves) a name in the namespace's /etc/hosts; `address`
        may be a list, one line each in that order. The test panel issues
        certificates for new names on demand. Add names before starting the
        program that looks them up: resolvers cache."""
        self.hosts[name] = address
        self._write_hosts()

    def add_panel(self, host, address=None, port=443, trusted=True, expired=False):
        """Starts another HTTPS server for `host` (added to the hosts file at
        `address`, default: its current address). `trusted=False` serves a
        self-signed certificate nothing in the namespace trusts; `expired=True`
        one from the test CA whose validity has ended."""
        if address is None:
            address = self.hosts.get(host, "127.0.0.1")
        if self.hosts.get(host) != address:
            self.add_host(host, address)
        panel = TestPanel(self.authority, host, address, port, trusted, log=self.log,
                          expired=expired).start()
        self._panels.append(panel)
        return panel

    def remove_panel(self, panel):
        panel.stop()
        if panel in self._panels and panel is not self.panel:
            self._panels.remove(panel)

    def screen_for(self, monitors=None, touchpad=False):
        """The shared screen, or for a list of (width, height) monitors a
        screen with that many monitors side by side, and/or with a touchpad
        (see Screen), started on first use and kept for the file's other
        tests."""
        if monitors is None and not touchpad:
            return self.screen
        monitors = tuple(tuple(m) for m in monitors or (SCREEN_SIZE,))
        key = (monitors, touchpad)
        if key not in self._screens:
            screen = Screen(self.artifacts, self._session.env(), monitors=monitors,
                            touchpad=touchpad)
            self._closers.append(screen.close)
            self._screens[key] = screen
        return self._screens[key]

    def new_home(self, screen=None):
        """A fresh home whose programs show on `screen` (default: the shared
        one)."""
        self._homes += 1
        display = (screen or self.screen).display
        return Home(self.root / f"home-{self._homes}", {**self.base_env, "DISPLAY": display})

    def close(self):
        for panel in self._panels:
            panel.stop()
        for closer in reversed(self._closers):
            closer()


def make_environment(artifacts, display=None):
    """Sets up the namespace's world. Must run inside a fresh mount and
    network namespace (the runner checks)."""
    global _current
    if display is not None and subprocess.run(
            ["xwininfo", "-root"], env={**os.environ, "DISPLAY": display},
            capture_output=True).returncode != 0:
        # A display reached over TCP is out of reach from the private network.
        print(f"cannot open display {display} here; using Xvfb", file=sys.stderr)
        display = None
    _run("mount", "--make-rprivate", "/")
    if display is None:
        # The X server's socket file goes into a folder of this namespace's
        # own. Clients outside a network namespace of their own reach the
        # server through its abstract socket, which each network namespace
        # has apart; the engine's sandboxed web process has its own network
        # and only the file, which servers of other namespaces on the same
        # display number would otherwise replace or remove.
        # On a machine where no X server has run yet the folder is missing;
        # it is made as an X server would make it, to serve as the mount
        # point.
        sockets = Path("/tmp/.X11-unix")
        try:
            sockets.mkdir()
            sockets.chmod(0o1777)
        except FileExistsError:
            pass
        _run("mount", "-t", "tmpfs", "-o", "mode=1777", "pirsel-e2e-x11", str(sockets))
    root = Path(tempfile.mkdtemp(prefix="pirsel-e2e-"))
    try:
        _current = Environment(root, artifacts, display)
    except BaseException:
        shutil.rmtree(root, ignore_errors=True)
        raise
    return _current, root
