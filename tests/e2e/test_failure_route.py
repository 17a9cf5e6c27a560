"""A panel page that cannot be loaded never leaves the engine's error page in
the window: the window goes back to the start page, which names the host and
the reason, waits a whole countdown between attempts, and returns to the page
that failed once the panel answers.

The start page reports nothing, so its state is read from the window's pixels
(`start_page_support`) and its words from the screen with tesseract.
Attempts are counted as connection openings to the panel port, with an
iptables rule that only counts."""

import re
import shutil
import subprocess
import threading
import time
import unittest

from harness import PirselTestCase
from harness.waiting import wait_until
from start_page_support import COUNTDOWN, steady_light, wait_for_look

# Pages of the panel: the home is one big link to a deep page, so a click
# anywhere in the window follows it.
DEEP_PATH = "/siparisler?durum=a%C3%A7%C4%B1k&sayfa=2#liste"
HOME_SCRIPT = "rapor({olay: 'ana'});"
HOME_BODY = ('<a id="git" href="%s" style="position:fixed;inset:0;display:block">Siparişler</a>'
             % DEEP_PATH)
UPDATE_ENDED = re.compile("güncelleme denetlenemedi|güncelleme: güncel")
# Words of the engine's own error page, which must never show.
ENGINE_PAGE = re.compile(r"could not|connect|certificate|error", re.IGNORECASE)


class ConnectCounter:
    """Counts new TCP connections from the namespace to 127.0.0.1:443, from
    its creation on, noting when each was seen (polled every 50 ms)."""

    RULE = ["OUTPUT", "-p", "tcp", "-d", "127.0.0.1", "--dport", "443", "--syn"]

    def __init__(self, test):
        subprocess.run(["iptables", "-w", "-I", *self.RULE], check=True)
        test.addCleanup(subprocess.run, ["iptables", "-w", "-D", *self.RULE], check=False)
        self._seen = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        test.addCleanup(self._stop.set)
        threading.Thread(target=self._watch, daemon=True).start()

    def _count(self):
        out = subprocess.run(["iptables", "-w", "-L", "OUTPUT", "-v", "-x", "-n"],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            if "dpt:443" in line and "flags:" in line:
                return int(line.split()[0])
        return 0

    def _watch(self):
        last = 0
        while not self._stop.wait(0.05):
            now = self._count()
            with self._lock:
                self._seen.extend([time.monotonic()] * (now - last))
            last = now

    def bursts(self):
        """When each group of connections began: connections less than a
        second apart belong to one attempt (a load may open more than one)."""
        with self._lock:
            seen = list(self._seen)
        starts = []
        for moment, before in zip(seen, [None, *seen]):
            if before is None or moment - before > 1:
                starts.append(moment)
        return starts


def screen_text(path):
    result = subprocess.run(["tesseract", str(path), "-", "-l", "tur"], capture_output=True,
                            text=True, check=True)
    return result.stdout


@unittest.skipUnless(shutil.which("tesseract"), "needs tesseract-ocr to read the screen")
class FailureRouteTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        steady_light(self.home)
        self.panel.add_page("/", "Ana sayfa", HOME_BODY, HOME_SCRIPT)

    def assert_start_page_says(self, window, name, *words):
        """The start page's failure state is on the screen, with `words`
        (only letters, digits and dots compared, as OCR splits and joins
        words and sees stray marks) and nothing of the
        engine's error page."""
        wait_for_look(window, "failed")
        text = screen_text(window.screenshot(name))
        flat = re.sub(r"[^\w.]", "", text)
        for word in words:
            self.assertIn(re.sub(r"[^\w.]", "", word), flat, text)
        self.assertIsNone(ENGINE_PAGE.search(text), text)
        return text

    def connect_moments(self, counter, count):
        """Waits until `count` groups of connections have been counted;
        answers when each began."""
        return wait_until(lambda: len(counter.bursts()) >= count and counter.bursts()[:count],
                          count * (COUNTDOWN + 10), f"{count} attempts at the panel port",
                          interval=0.05)

    def record_moments(self, program, text, count, after):
        """Waits for `count` more info records holding `text` (after index
        `after`); answers when each was seen and the index after the last."""
        moments = []
        next_index = [after]

        def enough():
            for record in program.log_records("info", text, after=next_index[0]):
                next_index[0] = record.index + 1
                moments.append(time.monotonic())
            return len(moments) >= count
        wait_until(enough, count * (COUNTDOWN + 10), f"{count} records of {text!r}",
                   interval=0.05)
        return moments, next_index[0]

    def assert_one_attempt_per_countdown(self, moments):
        gaps = [b - a for a, b in zip(moments, moments[1:])]
        for gap in gaps:
            self.assertGreaterEqual(gap, COUNTDOWN - 1, gaps)
            self.assertLessEqual(gap, COUNTDOWN + 10, gaps)

    def test_panel_lost_mid_session_waits_on_the_start_page_and_returns_to_the_clicked_page(self):
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "ana"})
        # The update check talks to the same port; it is let end first.
        pirsel.wait_for_log(None, UPDATE_ENDED)
        window.wait_until_settled()

        self.panel.stop()
        subprocess.run(["ss", "-K", "dst", "127.0.0.1", "dport", "=", "443"], check=True,
                       capture_output=True)
        counter = ConnectCounter(self)
        width, height = window.size()
        window.click(width // 2, height // 2)
        pirsel.wait_for_log("info", "panel sayfası yüklenemedi (ağ)")
        self.assert_start_page_says(window, "panel-kayip", self.env.panel_host,
                                    "Bağlantı kurulamadı")

        # The clicked page's own connection, then, while the panel is down,
        # one attempt per countdown: none on arrival at the start page.
        self.assert_one_attempt_per_countdown(self.connect_moments(counter, 3))

        self.panel.start()
        back = self.panel.wait_for_report({"olay": "yuklendi"}, timeout=COUNTDOWN + 15)
        self.assertEqual(back.get("url"), self.panel_url(DEEP_PATH))

    def test_certificate_failures_show_their_own_text_and_never_let_the_panel_through(self):
        self.panel.stop()
        untrusted = self.env.add_panel(self.env.panel_host, trusted=False)
        self.addCleanup(self.env.remove_panel, untrusted)
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        route = "panel sayfası yüklenemedi (sertifika)"
        first = pirsel.wait_for_log("info", route)
        arrived = time.monotonic()
        self.assert_start_page_says(window, "sertifika-guvenilmez", self.env.panel_host,
                                    "sertifikası doğrulanamadı")
        # The page connects (the port answers), the engine refuses the
        # certificate, and the page waits its countdown each time.
        moments, after = self.record_moments(pirsel, route, 2, first.index + 1)
        self.assert_one_attempt_per_countdown([arrived, *moments])

        self.env.remove_panel(untrusted)
        expired = self.env.add_panel(self.env.panel_host, expired=True)
        self.addCleanup(self.env.remove_panel, expired)
        moments, _ = self.record_moments(pirsel, route, 2, after)
        self.assert_one_attempt_per_countdown(moments)
        self.assert_start_page_says(window, "sertifika-suresi-dolmus", self.env.panel_host,
                                    "sertifikası doğrulanamadı")
        # No page of either panel was ever served: there is no way past.
        self.assertEqual([r.path for r in untrusted.requests + expired.requests], [])


if __name__ == "__main__":
    import harness
    harness.main()
