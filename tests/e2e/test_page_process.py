"""The window does not stay blank when the engine's page process dies, and a
page that keeps killing it comes back ever more slowly instead of spinning."""

import json
import os
import re
import signal
from pathlib import Path
from urllib.parse import urlsplit

from harness import PirselTestCase
from harness.process import process_tree
from panel_support import loaded_script


def web_processes(pid):
    result = []
    for child in process_tree(pid):
        try:
            if Path(f"/proc/{child}/comm").read_text().startswith("WebKitWebProces"):
                result.append(child)
        except OSError:
            pass
    return result


class PageProcessTest(PirselTestCase):
    def kill_page_processes(self, pirsel):
        victims = self.wait_until(lambda: web_processes(pirsel.pid), message="a web process")
        for victim in victims:
            os.kill(victim, signal.SIGKILL)

    def test_killed_page_process_brings_the_same_page_back(self):
        path = "/derin/rapor?yil=2024&ay=%C5%9Fubat#ozet"
        self.panel.add_route("/", "<script>location.replace(%s)</script>" % json.dumps(path))
        self.panel.add_page(path.split("?")[0], "Derin", "<h1>Derin</h1>", loaded_script("derin"))
        pirsel = self.start_pirsel()
        pirsel.wait_for_window()
        first = self.panel.wait_for_report({"olay": "hazir", "ad": "derin"})
        self.assertEqual(first.get("url"), self.panel_url(path))

        after = len(self.panel.reports)
        requested = len(self.panel.requests)
        self.kill_page_processes(pirsel)
        pirsel.wait_for_log("warning", "sayfa işlemi sonlandı")
        again = self.panel.wait_for_report({"olay": "hazir", "ad": "derin"}, after=after)
        self.assertEqual(again.get("url"), self.panel_url(path))
        # The automatic update check may ask the same server meanwhile.
        update_path = urlsplit(self.env.update_endpoint).path
        paths = [r.path for r in self.panel.requests[requested:]
                 if r.path not in ("/__rapor", update_path)]
        self.assertEqual(paths, ["/derin/rapor"])

    def test_a_page_that_keeps_killing_its_process_comes_back_ever_more_slowly(self):
        # Each load of the page is answered by the death of its process, as a
        # page that crashes its process on load would have it.
        self.panel.add_page("/", "Çöken", "<h1>Çöken</h1>", loaded_script("coken"))
        pirsel = self.start_pirsel()
        pirsel.wait_for_window()
        loads, held = [], []
        after = 0
        log_after = 0
        waits = [1, 2, 4, 8]
        for death, wait in enumerate(waits):
            load = self.panel.wait_for_report({"olay": "hazir", "ad": "coken"}, after=after,
                                              timeout=wait + 30)
            loads.append(load.time)
            after = load.index + 1
            if death == len(waits) - 1:
                # The page no longer crashes: it loads once and stays, and
                # says so after a while of its own.
                self.panel.add_page("/", "Sakin", "<h1>Sakin</h1>", loaded_script("sakin") +
                                    "setTimeout(function () { rapor({olay: 'hala'}); }, 3000);")
            self.kill_page_processes(pirsel)
            # How long the window held back: from the death's record to its
            # navigation to the start page (record times are taken as the
            # lines arrive).
            died = pirsel.wait_for_log(
                "warning", f"sayfa işlemi sonlandı; sayfa {wait} saniye sonra", after=log_after)
            back = pirsel.wait_for_log("debug", re.compile(
                r"^navigation request allowed: pirsel://localhost/index\.html\?devam="),
                timeout=wait + 30, after=died.index + 1)
            held.append(back.time - died.time)
            log_after = back.index + 1
        calm = self.panel.wait_for_report({"olay": "hazir", "ad": "sakin"}, after=after,
                                          timeout=waits[-1] + 30)
        loads.append(calm.time)

        # Each wait is at least as long as it says (a little is allowed for
        # reading the two records), so they grow: 1, 2, 4, 8 s.
        for wait, seconds in zip(waits, held):
            self.assertGreaterEqual(seconds, wait - 0.1, held)
        gaps = [b - a for a, b in zip(loads, loads[1:])]
        for gap, wait in zip(gaps, waits):
            self.assertGreaterEqual(gap, wait, gaps)

        still = self.panel.wait_for_report({"olay": "hala"}, after=calm.index + 1)
        self.assertEqual([r for r in self.panel.reports[calm.index + 1:still.index]
                          if r.get("olay") == "hazir"], [])
        self.assertEqual(pirsel.log_records("warning", "sayfa işlemi sonlandı", after=log_after), [])

    def test_a_reload_due_after_the_user_went_back_is_dropped(self):
        self.panel.add_page("/", "Ana", "<h1>Ana</h1>", loaded_script("ana") +
                            "if (!sessionStorage.gitti) { sessionStorage.gitti = 1; "
                            "location.assign('/form'); }")
        self.panel.add_page("/form", "Form", "<input id='ad'>", loaded_script("form"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        form = self.panel.wait_for_report({"olay": "hazir", "ad": "form"})
        # A second death waits 2 s, time enough to go back before it ends.
        self.kill_page_processes(pirsel)
        again = self.panel.wait_for_report({"olay": "hazir", "ad": "form"}, after=form.index + 1,
                                           timeout=30)
        self.kill_page_processes(pirsel)
        died = pirsel.wait_for_log("warning", "sayfa işlemi sonlandı; sayfa 2 saniye sonra")
        window.key("alt+Left")
        self.panel.wait_for_report({"olay": "hazir"}, after=again.index + 1, timeout=30)
        start_page = re.compile(
            r"^navigation request allowed: pirsel://localhost/index\.html\?devam=")
        drop = "yeniden açma bırakıldı: pencere bu arada başka bir sayfa gösterdi"
        self.wait_until(lambda: pirsel.log_records("info", drop, after=died.index + 1) or
                        pirsel.log_records("debug", start_page, after=died.index + 1),
                        message="the late reload's end")
        reloads = pirsel.log_records("debug", start_page, after=died.index + 1)
        if reloads:
            committed = pirsel.log_records("debug", "page committed: ", after=died.index + 1)
            if not committed or committed[0].index > reloads[0].index:
                self.skipTest("the page the user went back to came only after the wait ended")
        # The page the user went back to stays: the reload was dropped.
        self.assertEqual(reloads, [])
        self.assertEqual(len(pirsel.log_records("info", drop, after=died.index + 1)), 1)

if __name__ == "__main__":
    import harness
    harness.main()
