"""The start page in the real program: it waits for the panel, shows its
failure box and countdown while the panel cannot be reached, retries on its
own and when the network comes back, and leaves no history entry behind.

The page reports nothing to the test, so its states are read from the
window's pixels: the failure box is a large area of its own colour, the
pulsing light an orange dot below the emblem (steady here: the home's GTK
settings turn animations off, which the page sees as reduced motion). A
reachability attempt is seen as a pending TCP connect to the panel port
while a DROP rule makes that port silent."""

import re
import subprocess
import threading
import time

from harness import PirselTestCase
from harness.panel import html_page
from harness.waiting import wait_until

ORANGE = bytes.fromhex("ff8a3d")   # the light, the button, the emblem's bar
BOX = bytes.fromhex("14213d")      # the failure box (and the emblem's square)
BOX_AREA = 30000                   # the box is far larger than the emblem
LIGHT_AREA = 20                    # the 8×8 light, whole
COUNTDOWN = 15                     # seconds between a failure and the next attempt

# The panel's home reports how many history entries lead to it.
PANEL_HOME = html_page("İşletme Yönetim Paneli", "<h1>İşletme Yönetim Paneli</h1>",
                       "rapor({olay: 'ana', url: location.href, gecmis: history.length});")


def _positions(data, colour):
    """Pixel indexes of one exact colour in raw RGB bytes."""
    return [match.start() // 3 for match in re.finditer(re.escape(colour), data)
            if match.start() % 3 == 0]


class Look:
    """What the start page shows in one frame."""

    def __init__(self, window):
        self.width, _ = window.size()
        self.data = window.pixels()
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


class StartPageTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        settings = self.home.config / "gtk-3.0"
        settings.mkdir(parents=True, exist_ok=True)
        (settings / "settings.ini").write_text("[Settings]\ngtk-enable-animations=false\n")
        self.panel.add_route("/", PANEL_HOME)

    # ----- helpers
    def start(self):
        """Starts the program and answers its window."""
        self.program = self.start_pirsel()
        return self.program.wait_for_window()

    def silence_panel_port(self):
        """Makes the stopped panel's port silent. The automatic update check
        talks to the same port a few seconds after start; it is let fail at
        once first, so that the only connects left waiting are the page's."""
        self.program.wait_for_log("warning", "güncelleme denetlenemedi: ")
        self.network.drop("127.0.0.1", 443)

    def wait_for_look(self, window, state, timeout=None):
        last = [None]

        def seen():
            last[0] = Look(window)
            return last[0] if getattr(last[0], state) else None
        return wait_until(seen, timeout, lambda: f"the start page {state}; it shows "
                          + (last[0].describe() if last[0] else "nothing"))

    def watch_one_attempt(self, window, during=lambda: None):
        """Waits for an attempt to the silent panel port, runs `during` while
        it hangs, and answers the distinct connects seen until it ended."""
        # A slow look at the screen may miss an attempt that ends first; the
        # countdown's next attempt then serves.
        ports = wait_until(pending_connects, COUNTDOWN + 10, "a reachability attempt")
        self.wait_for_look(window, "connecting", 10)
        during()
        seen = set(ports)

        def ended():
            now = pending_connects()
            seen.update(now)
            return not now
        wait_until(ended, 15, "the attempt to end", interval=0.02)
        return seen

    # ----- tests
    def test_reachable_panel_opens_in_place_of_the_start_page(self):
        # The panel's answer is held back, so the page stays in its opening
        # state until the test has looked at it.
        release = threading.Event()

        def held(_request):
            release.wait(30)
            return PANEL_HOME
        self.panel.add_handler("/", held)
        self.addCleanup(release.set)
        window = self.start()

        self.panel.wait_for_request("/")
        opening = self.wait_for_look(window, "opening")
        self.assertFalse(opening.failed)
        self.screenshot("aciliyor")
        release.set()

        arrived = self.panel.wait_for_report({"olay": "ana"})
        self.assertEqual(arrived.get("url"), self.panel_url("/"))
        # The start page was replaced, not pushed: nothing to go back to.
        self.assertEqual(arrived.get("gecmis"), 1)
        window.wait_until_settled()
        self.screenshot("panel")

    def test_unreachable_panel_counts_down_and_tries_again(self):
        self.panel.stop()
        window = self.start()
        failed = self.wait_for_look(window, "failed")
        failed_at = time.monotonic()
        self.screenshot("baglanti-kurulamadi")
        # The next attempt hangs on a silent port, so it can be seen.
        self.silence_panel_port()

        # The countdown line changes once a second, 15 → 1, then the box goes.
        changes = []
        line = [failed.countdown_line()]

        def next_state():
            look = Look(window)
            if not look.failed:
                return "attempt"
            now = look.countdown_line()
            if now != line[0]:
                line[0] = now
                changes.append(time.monotonic())
            return None
        wait_until(next_state, COUNTDOWN + 10, "the countdown to end", interval=0.05)
        attempt_at = time.monotonic()
        # 15 down to 1 is 14 changes; a slow look at the screen may merge two
        # of them, but there can never be more.
        self.assertLessEqual(len(changes), COUNTDOWN - 1, changes)
        self.assertGreaterEqual(len(changes), COUNTDOWN - 5, changes)
        self.assertGreaterEqual(attempt_at - failed_at, COUNTDOWN - 1.5)

        connecting = self.wait_for_look(window, "connecting", 5)
        steady = Look(window)
        self.assertEqual(connecting.below_emblem, steady.below_emblem, "the light is steady")
        self.screenshot("baglaniliyor")
        self.assertEqual(len(self.watch_one_attempt(window)), 1)

        # A reachable panel is opened by the countdown's next attempt.
        self.wait_for_look(window, "failed", 10)
        self.network.clear_drops()
        self.panel.start()
        arrived = self.panel.wait_for_report({"olay": "ana"}, timeout=COUNTDOWN + 15)
        self.assertEqual(arrived.get("gecmis"), 1)

    def test_presses_and_online_events_during_an_attempt_start_only_one(self):
        self.panel.stop()
        window = self.start()
        failed = self.wait_for_look(window, "failed")
        x, y = failed.button_centre()
        self.silence_panel_port()
        # Offline now, so that coming back during the attempt fires `online`.
        self.network.set_online(False)

        for _ in range(4):
            window.click(x, y)
        connects = self.watch_one_attempt(window, during=lambda: self.network.set_online(True))
        self.assertEqual(len(connects), 1, connects)
        self.wait_for_look(window, "failed", 10)

    def test_network_coming_back_tries_at_once(self):
        self.panel.stop()
        self.network.set_online(False)
        window = self.start()
        self.wait_for_look(window, "failed")
        failed_at = time.monotonic()
        self.panel.start()
        self.network.set_online(True)
        arrived = self.panel.wait_for_report({"olay": "ana"}, timeout=COUNTDOWN)
        self.assertLess(arrived.time - failed_at, COUNTDOWN - 5,
                        "the page opened on the online event, not on its countdown")


if __name__ == "__main__":
    import harness
    harness.main()
