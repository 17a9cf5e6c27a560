"""The start page in the real program: it waits for the panel, shows its
failure box and countdown while the panel cannot be reached, retries on its
own and when the network comes back, and leaves no history entry behind.

The page reports nothing to the test, so its states are read from the
window's pixels: the failure box is a large area of its own colour, the
pulsing light an orange dot below the emblem (steady here: the home's GTK
settings turn animations off, which the page sees as reduced motion). A
reachability attempt is seen as a pending TCP connect to the panel port
while a DROP rule makes that port silent.

A look at the screen takes a while (a whole-window capture, slower still
while the engine composites on the CPU), so times read from looks are
bounded by when each look began and ended, never taken as exact."""

import math
import threading
import time

from harness import PirselTestCase
from harness.panel import html_page
from harness.waiting import wait_until
from start_page_support import (COUNTDOWN, Look, pending_connects, steady_light,
                                wait_for_look)

# The panel's home reports how many history entries lead to it.
PANEL_HOME = html_page("İşletme Yönetim Paneli", "<h1>İşletme Yönetim Paneli</h1>",
                       "rapor({olay: 'ana', url: location.href, gecmis: history.length});")


class StartPageTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        steady_light(self.home)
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
        return wait_for_look(window, state, timeout)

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
        self.screenshot("baglanti-kurulamadi")
        # The next attempt hangs on a silent port, so it can be seen.
        self.silence_panel_port()

        # The countdown line changes once a second, 15 → 1, then the box goes.
        changes = []
        looks = [failed]

        def next_state():
            look = Look(window)
            looks.append(look)
            if not look.failed:
                return "attempt"
            if look.countdown_line() != looks[-2].countdown_line():
                changes.append(look.began)
            return None
        wait_until(next_state, COUNTDOWN + 10, "the countdown to end", interval=0.05)
        # 15 down to 1 is 14 changes, never more. Looks more than a second
        # apart each see a new line; faster ones may see a line twice. So all
        # but a few of the looks (or of the lines left after silencing the
        # port, when looks are fast) must have seen a change. The first frames
        # of a freshly started window reach the screen late, so the line may
        # already have moved on when the failure is first seen; the length of
        # the countdown is measured on the next one instead.
        self.assertLessEqual(len(changes), COUNTDOWN - 1, changes)
        lines_left = COUNTDOWN - 1 - math.ceil(looks[1].began - failed.ended)
        self.assertGreaterEqual(len(changes), min(lines_left, len(looks) - 2) - 4, changes)

        connecting = self.wait_for_look(window, "connecting", 5)
        steady = Look(window)
        self.assertEqual(connecting.below_emblem, steady.below_emblem, "the light is steady")
        self.screenshot("baglaniliyor")
        self.assertEqual(len(self.watch_one_attempt(window)), 1)

        # A reachable panel is opened by the countdown's next attempt, no
        # sooner: the failure was on the screen by the end of the look that
        # saw it, and the panel answers after the attempt.
        failed = self.wait_for_look(window, "failed", 10)
        self.network.clear_drops()
        self.panel.start()
        arrived = self.panel.wait_for_report({"olay": "ana"}, timeout=COUNTDOWN + 15)
        self.assertEqual(arrived.get("gecmis"), 1)
        self.assertGreaterEqual(arrived.time - failed.ended,
                                COUNTDOWN - 1 - 2 * (failed.ended - failed.began))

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
