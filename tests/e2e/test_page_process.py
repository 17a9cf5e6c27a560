"""The window does not stay blank when the engine's page process dies."""

import json
import os
import signal
from pathlib import Path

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
    def test_killed_page_process_brings_the_same_page_back(self):
        path = "/derin/rapor?yil=2024&ay=%C5%9Fubat#ozet"
        self.panel.add_route("/", "<script>location.replace(%s)</script>" % json.dumps(path))
        self.panel.add_page(path.split("?")[0], "Derin", "<h1>Derin</h1>", loaded_script("derin"))
        pirsel = self.start_pirsel()
        pirsel.wait_for_window()
        first = self.panel.wait_for_report({"olay": "hazir", "ad": "derin"})
        self.assertEqual(first.get("url"), self.panel_url(path))

        victims = self.wait_until(lambda: web_processes(pirsel.pid), message="a web process")
        after = len(self.panel.reports)
        requested = len(self.panel.requests)
        for victim in victims:
            os.kill(victim, signal.SIGKILL)
        pirsel.wait_for_log("warning", "sayfa işlemi sonlandı")
        again = self.panel.wait_for_report({"olay": "hazir", "ad": "derin"}, after=after)
        self.assertEqual(again.get("url"), self.panel_url(path))
        paths = [r.path for r in self.panel.requests[requested:] if r.path != "/__rapor"]
        self.assertEqual(paths, ["/derin/rapor"])


if __name__ == "__main__":
    import harness
    harness.main()
