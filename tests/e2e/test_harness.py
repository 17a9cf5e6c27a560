"""Checks of the end-to-end harness itself, with a stock WebKitGTK browser
(surf) standing in for the program: namespace, names, trust, display, input,
reporting, network switching, the recording opener and the session bus."""

import hashlib
import re
import socket
import ssl
import subprocess
import unittest

from harness import PirselTestCase, runner
from harness.environment import TRUST_STORE, HOSTS


class HarnessTest(PirselTestCase):

    def open_in_surf(self, path):
        browser = self.start_program("surf", self.panel_url(path))
        report = self.panel.wait_for_report({"olay": "yuklendi"}, timeout=60)
        return browser, report

    def test_curl_trusts_the_panel_while_the_real_trust_store_is_untouched(self):
        result = subprocess.run(["curl", "-sS", "--fail", self.panel_url("/rapor-sayfasi")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Rapor sayfası", result.stdout)
        inside = TRUST_STORE.read_bytes()
        self.assertEqual(inside, self.env.authority.certificate.read_bytes())
        real, digest_before = runner.real_file("trust_store")
        self.assertNotIn(inside.strip(), real)
        self.assertEqual(hashlib.sha256(real).hexdigest(), digest_before)
        real_hosts, hosts_digest = runner.real_file("hosts")
        self.assertNotIn(self.env.panel_host.encode(), real_hosts)
        self.assertIn(self.env.panel_host, HOSTS.read_text())
        # The runner's after-run comparison notices a changed file: here the
        # hosts file seen at its usual path differs from the real one.
        self.assertNotEqual(runner.snapshot()[f"sha256 {HOSTS}"], hosts_digest)

    def test_untrusted_panel_is_refused(self):
        rogue = self.env.add_panel("other.pirsel.test", trusted=False)
        context = ssl.create_default_context()
        with socket.create_connection(("other.pirsel.test", 443), timeout=10) as raw:
            with self.assertRaises(ssl.SSLCertVerificationError):
                context.wrap_socket(raw, server_hostname="other.pirsel.test")
        self.env.remove_panel(rogue)

    def test_browser_page_reports_through_names_tls_and_display(self):
        browser, report = self.open_in_surf("/rapor-sayfasi")
        self.assertEqual(report.get("url"), self.panel_url("/rapor-sayfasi"))
        self.assertTrue(report.get("cevrimici"))
        self.assertIsNone(report.get("masaustu"))
        window = self.screen.wait_for_window(pid=browser.pid)
        geometry = window.geometry()
        self.assertGreater(geometry.width, 100)
        # surf puts its own state before the page title.
        window.wait_for_title(re.compile(r"Rapor sayfası$"))
        shot = self.screenshot("surf-probe")
        self.assertGreater(shot.stat().st_size, 1000)

    def test_keys_clicks_and_wheel_reach_the_page(self):
        browser, _ = self.open_in_surf("/rapor-sayfasi")
        window = self.screen.wait_for_window(pid=browser.pid)
        mark = len(self.panel.reports)
        window.click(200, 150)
        click = self.panel.wait_for_report({"olay": "tiklama"}, after=mark)
        # The page's coordinates equal the client-area ones up to the
        # browser's own bars above the page.
        self.assertEqual(click.get("x"), 200)
        self.assertLessEqual(click.get("y"), 150)
        window.key("shift+x")
        self.panel.wait_for_report({"olay": "tus", "key": "X", "shift": True}, after=mark)
        window.scroll(200, 150, clicks=2)
        wheel = self.panel.wait_for_report({"olay": "tekerlek"}, after=mark)
        self.assertGreater(wheel.get("dy"), 0)

    def test_full_screen_state_is_visible_to_the_window_manager(self):
        browser, _ = self.open_in_surf("/rapor-sayfasi")
        window = self.screen.wait_for_window(pid=browser.pid)
        self.assertNotIn("fullscreen", window.states())
        window.key("F11")
        window.wait_for_state("fullscreen")
        window.wait_for(lambda w: w.geometry() == (0, 0, self.screen.width, self.screen.height))
        window.key("F11")
        window.wait_for_state("fullscreen", present=False)

    def test_window_manager_requests_and_close(self):
        browser, _ = self.open_in_surf("/rapor-sayfasi")
        window = self.screen.wait_for_window(pid=browser.pid)
        window.maximize()
        window.wait_for_state("maximized")
        window.wait_for(lambda w: w.geometry().width == self.screen.width)
        window.maximize(False)
        window.wait_for_state("maximized", present=False)
        window.resize(700, 500)
        window.wait_for(lambda w: w.size() == (700, 500))
        window.move(300, 200)
        window.wait_for(lambda w: w.geometry().x >= 300 and w.geometry().y >= 200
                        and w.geometry().x < 320 and w.geometry().y < 240)
        window.minimize()
        window.wait_for_state("hidden")
        window.restore()
        window.wait_for_state("hidden", present=False)
        window.close()
        self.assertEqual(browser.wait_for_exit(), 0)

    def test_network_switch_reaches_the_page(self):
        self.open_in_surf("/rapor-sayfasi")
        mark = len(self.panel.reports)
        self.network.set_online(False)
        self.panel.wait_for_report({"olay": "offline"}, after=mark)
        self.network.set_online(True)
        self.panel.wait_for_report({"olay": "online"}, after=mark)

    def test_panel_down_refuses_and_drop_rule_silences(self):
        url = self.panel_url("/rapor-sayfasi")
        def curl(*extra):
            return subprocess.run(["curl", "-sS", "-o", "/dev/null", *extra, url],
                                  capture_output=True).returncode
        self.panel.stop()
        self.assertEqual(curl(), 7)          # connection refused
        self.network.drop("127.0.0.1", 443)
        self.assertEqual(curl("--connect-timeout", "1"), 28)   # timed out: silent
        self.network.clear_drops()
        self.panel.start()
        self.assertEqual(curl(), 0)

    def test_default_handler_records_outside_urls(self):
        for url in ("https://example.com/a?b=1", "mailto:a@example.com", "tel:+905551112233"):
            subprocess.run(["gio", "open", url], env=self.home.env(), check=True)
            self.home.wait_for_opened_url(url)

    def test_private_session_bus_only_on_request(self):
        def names():
            return subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                 "--object-path", "/org/freedesktop/DBus",
                 "--method", "org.freedesktop.DBus.ListNames"],
                env=self.home.env(), capture_output=True, text=True, timeout=30)
        self.assertNotEqual(names().returncode, 0)
        self.start_session_bus()
        result = names()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("org.freedesktop.DBus", result.stdout)


if __name__ == "__main__":
    import harness
    harness.main()
