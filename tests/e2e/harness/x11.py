"""The X display of the test namespace: Xvfb with openbox, window lookup,
geometry and state, input, screenshots."""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path
from typing import NamedTuple

from .touchpad import Touchpad
from .waiting import wait_until

SCREEN_SIZE = (1920, 1080)


class Geometry(NamedTuple):
    """The client area (without the window manager's frame) in screen
    coordinates; compares equal to a plain (x, y, width, height) tuple."""
    x: int
    y: int
    width: int
    height: int


class Screen:
    """Runs an X server on a free display and `openbox` on it; or, given
    `display`, uses that existing display as it is (for the demo).

    With one monitor the server is `Xvfb`. Several `monitors` ((width,
    height) pairs, placed side by side from the left) need an X server with
    one RandR output per monitor, which Xvfb lacks: Xorg with the dummy video
    driver, whose outputs are switched on with xrandr as a user would.

    With `touchpad` the server is Xorg too, with a pointer of the inputtest
    input driver that scrolls in fractions of a notch (`self.touchpad`, a
    `Touchpad`); XTEST keeps working beside it."""

    def __init__(self, artifacts, env, display=None, monitors=(SCREEN_SIZE,), touchpad=False):
        self.artifacts = Path(artifacts)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self._shots = 0
        self._processes = []
        self.touchpad = None
        self.virtual = display is None
        if display is not None:
            self.display = display
            self.env = {**env, "DISPLAY": display}
            root = self.run(["xwininfo", "-root"]).stdout
            self.width = int(re.search(r"Width:\s+(\d+)", root).group(1))
            self.height = int(re.search(r"Height:\s+(\d+)", root).group(1))
            self.monitors = [Geometry(0, 0, self.width, self.height)]
            return
        self.monitors = _side_by_side(monitors)
        self.width = sum(m.width for m in self.monitors)
        self.height = max(m.height for m in self.monitors)
        xorg = touchpad or len(self.monitors) > 1
        if xorg:
            server = self._start_server(self._xorg_dummy_argv(touchpad))
        else:
            server = self._start_server(["Xvfb", "-screen", "0",
                                         f"{self.width}x{self.height}x24"])
        self._processes = [server]
        self.env = {**env, "DISPLAY": self.display}
        try:
            if xorg:
                self._switch_on_outputs()
            openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._processes.insert(0, openbox)
            wait_until(self._window_manager_ready, 20, "openbox to manage the display")
        except BaseException:
            self.close()
            raise

    def _start_server(self, argv):
        """Starts an X server that picks a free display and sets
        self.display; returns its process."""
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            [*argv, "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            server.kill()
            server.wait()
            raise RuntimeError(f"{argv[0]} did not start")
        self.display = f":{number}"
        return server

    def _xorg_dummy_argv(self, touchpad=False):
        folder = Path(tempfile.mkdtemp(prefix="xorg-", dir=self.artifacts))
        config = folder / "xorg.conf"
        pointer = ""
        if touchpad:
            socket_path = folder / "touchpad.socket"
            self.touchpad = Touchpad(socket_path)
            pointer = f"""Section "InputDevice"
  Identifier "touchpad"
  Driver "inputtest"
  Option "DeviceType" "Pointer"
  Option "SocketPath" "{socket_path}"
EndSection
Section "ServerLayout"
  Identifier "layout"
  Screen "screen"
  InputDevice "touchpad" "SendCoreEvents"
EndSection
"""
        # Room for a 32-bit frame buffer of the whole desktop, in KiB.
        video_ram = self.width * self.height * 4 // 1024 + 1024
        config.write_text(f"""Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam {video_ram}
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual {self.width} {self.height}
  EndSubSection
EndSection
{pointer}""", encoding="utf-8")
        return ["Xorg", "-config", config, "-logfile", folder / "Xorg.log",
                "-novtswitch", "-sharevts"]

    def _switch_on_outputs(self):
        for size in {(m.width, m.height) for m in self.monitors}:
            # Fails harmlessly where the driver already has a mode of that name.
            self.run(["xrandr", "--newmode", "x".join(map(str, size)), *_modeline(*size)],
                     check=False)
        for index, monitor in enumerate(self.monitors):
            self.run(["xrandr", "--addmode", f"DUMMY{index}",
                      f"{monitor.width}x{monitor.height}"])
        argv = ["xrandr", "--fb", f"{self.width}x{self.height}"]
        for index, monitor in enumerate(self.monitors):
            argv += ["--output", f"DUMMY{index}", "--mode", f"{monitor.width}x{monitor.height}",
                     "--pos", f"{monitor.x}x{monitor.y}"]
        self.run(argv)
        listed = self.run(["xrandr", "--listmonitors"]).stdout
        if not listed.startswith(f"Monitors: {len(self.monitors)}"):
            raise RuntimeError(f"xrandr did not switch on the monitors:\n{listed}")

    def _window_manager_ready(self):
        result = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in result.stdout

    def close(self):
        if self.touchpad is not None:
            self.touchpad.close()
        for process in self._processes:
            process.terminate()
        for process in self._processes:
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def open_at_size(self, window_classes, width, height):
        """Has openbox give every window of one of `window_classes` (openbox's
        wildcards * and ? allowed) mapped from now on a
        client area of width × height, whatever size the program asks for.
        openbox rereads its configuration soon after this returns, so a
        window mapped at once may still open at its own size."""
        if not self.virtual:
            raise RuntimeError("only the test display's own openbox can be configured")
        rule = "".join(
            f'<application class="{window_class}" type="normal"><size>'
            f"<width>{width}</width><height>{height}</height></size></application>\n"
            for window_class in window_classes)
        defaults = Path("/etc/xdg/openbox/rc.xml").read_text(encoding="utf-8")
        config = Path(self.env["XDG_CONFIG_HOME"]) / "openbox" / "rc.xml"
        config.parent.mkdir(parents=True, exist_ok=True)
        config.write_text(defaults.replace("</applications>", rule + "</applications>", 1),
                          encoding="utf-8")
        self.run(["openbox", "--reconfigure"])

    def run(self, argv, check=True):
        return subprocess.run([str(a) for a in argv], env=self.env, capture_output=True,
                              text=True, check=check)

    # ----- windows
    def windows(self, pid=None, name=None):
        """Visible windows of process `pid` and/or whose title matches the
        regular expression `name`."""
        argv = ["xdotool", "search", "--all", "--onlyvisible"]
        if pid is not None:
            argv += ["--pid", pid]
        if name is not None:
            argv += ["--name", name]
        if pid is None and name is None:
            argv += ["--name", "."]
        result = self.run(argv, check=False)
        return [Window(self, int(w)) for w in result.stdout.split()]

    def wait_for_window(self, pid=None, name=None, timeout=None):
        def find():
            found = self.windows(pid, name)
            return found[0] if found else None
        return wait_until(find, timeout, f"a visible window (pid={pid}, name={name!r})")

    # ----- input anywhere on the screen
    def key(self, *keys):
        """Presses key combinations ("F11", "ctrl+r") on whatever has focus."""
        self.run(["xdotool", "key", "--clearmodifiers", *keys])

    def mouse_move(self, x, y):
        self.run(["xdotool", "mousemove", "--sync", x, y])

    def click(self, x, y, button=1):
        self.run(["xdotool", "mousemove", "--sync", x, y, "click", button])

    # ----- pictures
    def screenshot(self, name="screen", window=None):
        """Saves a PNG of the whole screen (or of one window) under the
        artifacts folder, prints its path and returns it."""
        self._shots += 1
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", name)
        path = self.artifacts / f"{self._shots:03d}-{safe}.png"
        target = "root" if window is None else hex(window.id)
        self.run(["import", "-window", target, path])
        print(f"screenshot: {path}", file=sys.stderr, flush=True)
        return path


_STATE_NAMES = {
    "_NET_WM_STATE_MAXIMIZED_VERT": "maximized_vert",
    "_NET_WM_STATE_MAXIMIZED_HORZ": "maximized_horz",
    "_NET_WM_STATE_FULLSCREEN": "fullscreen",
    "_NET_WM_STATE_HIDDEN": "hidden",
    "_NET_WM_STATE_ABOVE": "above",
    "_NET_WM_STATE_DEMANDS_ATTENTION": "attention",
}


def _side_by_side(sizes):
    monitors, x = [], 0
    for width, height in sizes:
        monitors.append(Geometry(x, 0, width, height))
        x += width
    return monitors


def _modeline(width, height, refresh=60):
    """Mode timings for xrandr --newmode; a dummy output only needs them to
    be consistent."""
    total_width, total_height = width + 160, height + 30
    clock = total_width * total_height * refresh / 1e6
    return [f"{clock:.2f}", width, width + 48, width + 80, total_width,
            height, height + 3, height + 8, total_height, "+hsync", "-vsync"]


class Window:
    """One top-level client window."""

    def __init__(self, screen, window_id):
        self.screen = screen
        self.id = window_id

    def __repr__(self):
        return f"Window({hex(self.id)})"

    def __eq__(self, other):
        return isinstance(other, Window) and other.id == self.id

    def __hash__(self):
        return self.id

    def _prop(self, name):
        result = self.screen.run(["xprop", "-id", self.id, name], check=False)
        return result.stdout if result.returncode == 0 else ""

    def exists(self):
        return self.screen.run(["xwininfo", "-id", self.id], check=False).returncode == 0

    def geometry(self):
        """The client area's true position and size (xwininfo; xdotool
        miscounts the position of a framed window)."""
        out = self.screen.run(["xwininfo", "-id", self.id]).stdout
        def field(label):
            return int(re.search(rf"{label}:\s+(-?\d+)", out).group(1))
        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"))

    def size(self):
        g = self.geometry()
        return g.width, g.height

    def title(self):
        out = self._prop("_NET_WM_NAME")
        match = re.search(r'=\s*"(.*)"\s*$', out, re.S)
        if match is None:
            out = self._prop("WM_NAME")
            match = re.search(r'=\s*"(.*)"\s*$', out, re.S)
        if match is None:
            return None
        return _unescape(match.group(1))

    def states(self):
        """Set of "maximized" (both directions), "maximized_vert",
        "maximized_horz", "fullscreen", "hidden", "above", "attention"."""
        out = self._prop("_NET_WM_STATE")
        found = {v for k, v in _STATE_NAMES.items() if re.search(rf"\b{k}\b", out)}
        if {"maximized_vert", "maximized_horz"} <= found:
            found.add("maximized")
        return found

    def wm_class(self):
        """(instance, class) of WM_CLASS, or None when the window has none."""
        names = re.findall(r'"((?:[^"\\]|\\.)*)"', self._prop("WM_CLASS"))
        return tuple(_unescape(n) for n in names) if len(names) == 2 else None

    def icon_sizes(self):
        """The (width, height) of every image in _NET_WM_ICON, in order."""
        return [(int(w), int(h)) for w, h in
                re.findall(r"Icon \((\d+) x (\d+)\)", self._prop("_NET_WM_ICON"))]

    def frame_extents(self):
        """(left, right, top, bottom) of the frame the window manager drew, or
        None before it has drawn one."""
        out = self._prop("_NET_FRAME_EXTENTS")
        numbers = re.findall(r"\d+", out.split("=", 1)[-1]) if "=" in out else []
        return tuple(int(n) for n in numbers) if len(numbers) == 4 else None

    def is_viewable(self):
        out = self.screen.run(["xwininfo", "-id", self.id], check=False).stdout
        return "IsViewable" in out

    # ----- waiting
    def wait_for(self, condition, timeout=None, message=None):
        """Waits until `condition(window)` is truthy; returns its value."""
        return wait_until(lambda: condition(self), timeout,
                          message or (lambda: f"{self} to satisfy {condition}; states "
                                      f"{self.states()}, geometry {self.geometry()}"))

    def wait_for_state(self, state, present=True, timeout=None):
        self.wait_for(lambda w: (state in w.states()) == present, timeout,
                      lambda: f"{self} state {state!r} {'set' if present else 'cleared'}; "
                              f"states now {self.states()}")

    def wait_for_title(self, title, timeout=None):
        """`title` is a string (equal) or a compiled regular expression."""
        test = (lambda t: t is not None and title.search(t)) if hasattr(title, "search") \
            else (lambda t: t == title)
        return self.wait_for(lambda w: test(w.title()), timeout,
                             lambda: f"{self} title {title!r}; now {self.title()!r}")

    def wait_until_gone(self, timeout=None):
        # A window that is gone is not viewable either.
        wait_until(lambda: not self.is_viewable(), timeout,
                   f"{self} to disappear")

    # ----- input
    def activate(self):
        self.screen.run(["xdotool", "windowactivate", "--sync", self.id])

    def key(self, *keys):
        """Focuses the window and presses key combinations through XTEST
        (real key events, unlike events sent to a window)."""
        self.activate()
        self.screen.run(["xdotool", "key", "--clearmodifiers", *keys])

    def type(self, text):
        self.activate()
        self.screen.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text])

    def mouse_move(self, x, y):
        """Moves the pointer to (x, y) in the client area."""
        self.screen.run(["xdotool", "mousemove", "--sync", "--window", self.id, x, y])

    def click(self, x, y, button=1):
        """Clicks at (x, y) in the client area."""
        self.activate()
        self.mouse_move(x, y)
        self.screen.run(["xdotool", "click", button])

    def scroll(self, x, y, clicks=1, down=True):
        """Turns the mouse wheel `clicks` notches over (x, y)."""
        self.activate()
        self.mouse_move(x, y)
        self.screen.run(["xdotool", "click", "--repeat", clicks, "--delay", "30",
                         5 if down else 4])

    # ----- window manager requests (what a user does with the frame)
    def close(self):
        """Asks the window to close as the frame's close button does
        (_NET_CLOSE_WINDOW; openbox sends WM_DELETE_WINDOW)."""
        self.screen.run(["wmctrl", "-i", "-c", hex(self.id)])

    def maximize(self, on=True):
        self._wm_state("add" if on else "remove", "maximized_vert,maximized_horz")

    def set_fullscreen(self, on=True):
        """Full screen through the window manager (not the program)."""
        self._wm_state("add" if on else "remove", "fullscreen")

    def minimize(self):
        self.screen.run(["xdotool", "windowminimize", self.id])

    def restore(self):
        """Un-minimizes, raises and focuses the window."""
        self.screen.run(["wmctrl", "-i", "-a", hex(self.id)])

    def move(self, x, y):
        """Asks for the frame's top-left corner at (x, y); read the result with
        geometry()."""
        self.screen.run(["xdotool", "windowmove", "--sync", self.id, x, y], check=False)

    def resize(self, width, height):
        """Asks for a client area of width × height."""
        self.screen.run(["xdotool", "windowsize", "--sync", self.id, width, height],
                        check=False)

    def _wm_state(self, action, states):
        self.screen.run(["wmctrl", "-i", "-r", hex(self.id), "-b", f"{action},{states}"])

    def screenshot(self, name="window"):
        return self.screen.screenshot(name, window=self)

    def colours(self):
        """How many distinct colours the window shows now (1: blank)."""
        out = self.screen.run(["import", "-window", hex(self.id), "-format", "%k", "info:"],
                              check=False).stdout.strip()
        return int(out) if out.isdigit() else 0

    def wait_until_painted(self, minimum_colours=8, timeout=None):
        """Waits until the window shows more than a blank surface."""
        self.wait_for(lambda w: w.colours() >= minimum_colours, timeout,
                      lambda: f"{self} to show content; {self.colours()} colours")

    def pixels(self):
        """The window's pixels now (raw RGB bytes), for comparisons."""
        return subprocess.run(["import", "-window", hex(self.id), "-depth", "8", "rgb:-"],
                              env=self.screen.env, capture_output=True).stdout

    def wait_until_settled(self, changed_from=None, timeout=None):
        """Waits until the window's pixels differ from `changed_from` (the
        bytes of an earlier pixels() call, if given) and then stay the same
        between two looks; returns the pixels. Use before a screenshot of a
        page that just loaded."""
        last = [None]
        def settled():
            now = self.pixels()
            done = now and now == last[0] and now != changed_from
            last[0] = now
            return now if done else None
        return wait_until(settled, timeout, f"{self} to show new, steady content",
                          interval=0.25)


def _unescape(text):
    return re.sub(r'\\(["\\])', r"\1", text)
