"""What the start page shows, read from the window's pixels, for the tests
of the start page and of the routes that lead back to it.

The failure box is a large area of its own colour, the pulsing light an
orange dot below the emblem (steady when the home's GTK settings turn
animations off, which the page sees as reduced motion). A look at the
screen takes a while (a whole-window capture, slower still while the
engine composites on the CPU), so times read from looks are bounded by
when each look began and ended, never taken as exact."""

import re
import subprocess
import time

from harness.waiting import wait_until

ORANGE = bytes.fromhex("ff8a3d")   # the light, the button, the emblem's bar
BOX = bytes.fromhex("14213d")      # the failure box (and the emblem's square)
BOX_AREA = 30000                   # the box is far larger than the emblem
LIGHT_AREA = 20                    # the 8×8 light, whole
COUNTDOWN = 15                     # seconds between a failure and the next attempt


def steady_light(home):
    """Turns animations off in the home's GTK settings, so the light stays
    still and every look sees it."""
    settings = home.config / "gtk-3.0"
    settings.mkdir(parents=True, exist_ok=True)
    (settings / "settings.ini").write_text("[Settings]\ngtk-enable-animations=false\n")


def _positions(data, colour):
    """Pixel indexes of one exact colour in raw RGB bytes."""
    return [match.start() // 3 for match in re.finditer(re.escape(colour), data)
            if match.start() % 3 == 0]


class Look:
    """What the start page shows in one frame."""

    def __init__(self, window):
        self.width, _ = window.size()
        # The frame was captured somewhere between these two moments.
        self.began = time.monotonic()
        self.data = window.pixels()
        self.ended = time.monotonic()
        width = self.width
        self.box = len(_positions(self.data, BOX))
        orange = [(i % width, i // width) for i in _positions(self.data, ORANGE)]
        self.orange = orange
        top = min((y for _, y in orange), default=0)
        # The emblem's bar is the highest orange; anything well below it is
        # the light or the button.
        self.below_emblem = [(x, y) for x, y in orange if y > top + 40]

    @property
    def failed(self):
        return self.box > BOX_AREA

    @property
    def connecting(self):
        return not self.failed and len(self.below_emblem) >= LIGHT_AREA

    @property
    def opening(self):
        # The page is there (the emblem's bar), with neither light nor box.
        return bool(self.orange) and not self.failed and not self.below_emblem

    def button_centre(self):
        xs = [x for x, _ in self.below_emblem]
        ys = [y for _, y in self.below_emblem]
        return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2

    def countdown_line(self):
        """The pixels of the rows under the button: the countdown line."""
        bottom = max(y for _, y in self.below_emblem)
        start, end = (bottom + 4) * self.width * 3, (bottom + 44) * self.width * 3
        return self.data[start:end]

    def describe(self):
        return f"box {self.box} px, orange {len(self.orange)} px ({len(self.below_emblem)} below the emblem)"


def pending_connects(port=443):
    """Local ports of the sockets waiting for an answer from 127.0.0.1:port."""
    out = subprocess.run(["ss", "-Htn", "state", "syn-sent", "dst", f"127.0.0.1:{port}"],
                         capture_output=True, text=True, check=True).stdout
    return {line.split()[-2].rsplit(":", 1)[1] for line in out.splitlines() if line.strip()}



def wait_for_look(window, state, timeout=None):
    """Waits until the start page shows `state` ("failed", "connecting",
    "opening") and answers that look."""
    last = [None]

    def seen():
        last[0] = Look(window)
        return last[0] if getattr(last[0], state) else None
    return wait_until(seen, timeout, lambda: f"the start page {state}; it shows "
                      + (last[0].describe() if last[0] else "nothing"))
