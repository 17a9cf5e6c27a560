"""The start page warms the panel's connection while it waits, and sends the
panel nothing before it opens it.

The panel host resolves to two silent addresses before the panel's own, so
the shell's reachability test spends a whole connect timeout on each before
it can answer, and the page cannot open the panel before then. The engine
tries a name's addresses side by side, so its own connection ahead of the
page's navigation (a TLS handshake and nothing more) reaches the panel long
before that."""

import re
import time
import urllib.parse

from harness import PirselTestCase
from harness.waiting import wait_until

CONNECT_TIMEOUT = 6      # seconds the reachability test gives each address
# Loopback addresses whose packets are dropped, and the panel's own. The
# resolver sorts addresses closer to the source address (127.0.0.1) first,
# so the silent ones come before the panel's.
SILENT = ["127.0.0.2", "127.0.0.3"]
PANEL_ADDRESS = "127.0.0.5"


class WarmUpTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        host = self.env.panel_host
        before = self.env.hosts.get(host)
        for address in SILENT:
            self.network.drop(address)
        self.addCleanup(self.env.add_host, host, before)
        self.warm_panel = self.env.add_panel(host, PANEL_ADDRESS)
        self.addCleanup(self.env.remove_panel, self.warm_panel)
        self.env.add_host(host, [*SILENT, PANEL_ADDRESS])

    def test_connection_is_made_ahead_and_no_request_comes_before_the_navigation(self):
        update_path = urllib.parse.urlsplit(self.env.update_endpoint).path
        started = time.monotonic()
        pirsel = self.start_pirsel()
        # The earliest moment the page can open the panel: the test that
        # began with the process has waited out both silent addresses.
        earliest_navigation = started + len(SILENT) * CONNECT_TIMEOUT

        pirsel.wait_for_log("debug", "page loaded: pirsel://", timeout=60)
        handshake = wait_until(lambda: self.warm_panel.handshakes, 30,
                               "a connection to the panel while the start page waits")[0]
        self.assertLess(handshake, earliest_navigation,
                        "the connection was made before the page could navigate")

        navigation = pirsel.wait_for_log(
            "debug", re.compile(r"^navigation request allowed: https://"),
            timeout=len(SILENT) * CONNECT_TIMEOUT + 30)
        self.warm_panel.wait_for_report({"olay": "yuklendi"}, timeout=30)
        # The automatic update check asks its own address on the same host;
        # every other request belongs to the pages.
        requests = [r for r in self.warm_panel.requests if r.path != update_path]
        first = requests[0]
        self.assertEqual((first.method, first.path), ("GET", "/"),
                         [(r.method, r.path) for r in requests])
        self.assertGreaterEqual(first.time, earliest_navigation,
                                "no request reached the panel before the navigation")
        self.assertGreater(navigation.time, earliest_navigation)
        # Whether the navigation then uses that connection depends on how
        # long it waited (the engine trusts an unused connection for a few
        # seconds only); the benchmark shows the common case.


if __name__ == "__main__":
    import harness
    harness.main()
