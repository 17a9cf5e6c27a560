"""What the main window keeps and what it hands to the desktop: links,
redirects, form posts, frames and new windows, each through a real click."""

import http.server
import json
import threading

from harness import PirselTestCase, html_page
from panel_support import KEY_PROBE, link_rows, loaded_script, opened_records, row_point

OTHER_HOST = "other.pirsel.test"


def script_text(text):
    """A string literal that can stand inside an inline script element."""
    return json.dumps(text).replace("</", "<\\/")


class _PlainHttp(http.server.BaseHTTPRequestHandler):
    """The panel host over plain http, as a server that answers with a page."""

    def do_GET(self):
        body = b"<!DOCTYPE html><title>duz</title><p>duz http</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class PolicyTest(PirselTestCase):
    def open_page(self, links, script=""):
        self.panel.add_page("/", "Politika", link_rows(links),
                            KEY_PROBE + script + loaded_script("politika"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "hazir", "ad": "politika"})
        return pirsel, window

    def assert_page_kept(self, window):
        """The window still shows the policy page: the page answers a key."""
        after = len(self.panel.reports)
        window.key("k")
        report = self.panel.wait_for_report({"olay": "tus", "key": "k"}, after=after)
        self.assertEqual(report.page, self.panel_url("/"))

    def click_each_expecting_outside(self, pirsel, window, cases):
        """Clicks each (link, URL handed outside) row in turn: the URL reaches
        the desktop and the policy page stays in the window."""
        for row, (link, opened) in enumerate(cases):
            with self.subTest(link=link):
                handed = len(self.home.opened_urls())
                window.click(*row_point(window, row))
                self.home.wait_for_opened_url(opened, after=handed)
                pirsel.wait_for_log("info", "sistem tarayıcısında açıldı: " + opened)
                self.assert_page_kept(window)

    def click_and_wait_for_marker(self, pirsel, window, rows, marker_row, marker_url):
        """Clicks each row, then the marker row, and waits until the marker URL
        was handed to the desktop: everything clicked before has been decided."""
        for row in rows:
            window.click(*row_point(window, row))
        window.click(*row_point(window, marker_row))
        pirsel.wait_for_log("info", "sistem tarayıcısında açıldı: " + marker_url)
        self.home.wait_for_opened_url(marker_url)

    def test_other_hosts_plain_http_mail_and_phone_go_to_the_desktop(self):
        other = self.env.add_panel(OTHER_HOST)
        self.addCleanup(self.env.remove_panel, other)
        plain = http.server.ThreadingHTTPServer(("127.0.0.1", 80), _PlainHttp)
        threading.Thread(target=plain.serve_forever, daemon=True).start()
        self.addCleanup(plain.server_close)
        self.addCleanup(plain.shutdown)
        host = self.env.panel_host
        self.panel.add_redirect("/disari", f"https://{OTHER_HOST}/giris?geri=1")
        cases = [
            (f"http://{host}/duz", f"http://{host}/duz"),
            (f"https://{OTHER_HOST}/baska#bolum", f"https://{OTHER_HOST}/baska#bolum"),
            (f"https://sub.{host}/alt", f"https://sub.{host}/alt"),
            (f"https://{host}.evil.test/", f"https://{host}.evil.test/"),
            ("/disari", f"https://{OTHER_HOST}/giris?geri=1"),
            ("mailto:destek@pirsel.test?subject=Fatura%20sorusu",
             "mailto:destek@pirsel.test?subject=Fatura%20sorusu"),
            ("tel:+902120000000", "tel:+902120000000"),
        ]
        pirsel, window = self.open_page([link for link, _ in cases])
        self.click_each_expecting_outside(pirsel, window, cases)
        self.assertEqual(opened_records(pirsel), [opened for _, opened in cases])

    def test_unreachable_other_hosts_open_outside_once_and_keep_the_page(self):
        host = self.env.panel_host
        # Nothing listens at other.pirsel.test's address, nor on the panel
        # host's port 80; the name below resolves to nothing; the last host
        # answers with a certificate nothing trusts.
        untrusted_host = "guvensiz.pirsel.test"
        untrusted = self.env.add_panel(untrusted_host, address="127.0.0.3", trusted=False)
        self.addCleanup(self.env.remove_panel, untrusted)
        self.panel.add_redirect("/kapaliya", f"https://{OTHER_HOST}/giris?geri=1")
        cases = [
            (f"https://{OTHER_HOST}/kapali#bolum", f"https://{OTHER_HOST}/kapali#bolum"),
            ("https://yok.pirsel.test/ad?x=1", "https://yok.pirsel.test/ad?x=1"),
            ("/kapaliya", f"https://{OTHER_HOST}/giris?geri=1"),
            (f"http://{host}/duz", f"http://{host}/duz"),
            (f"https://{untrusted_host}/sertifika", f"https://{untrusted_host}/sertifika"),
        ]
        pirsel, window = self.open_page([link for link, _ in cases])
        self.click_each_expecting_outside(pirsel, window, cases)
        self.screenshot("unreachable-hosts-page-kept")
        # Each one exactly once: the refusal is not asked again when the
        # engine reports the load it stopped.
        self.assertEqual(opened_records(pirsel), [opened for _, opened in cases])
        self.assertEqual(self.home.opened_urls(), [opened for _, opened in cases])

    def test_unreachable_panel_address_is_not_opened_outside(self):
        # A URL the window may show goes back to the start page instead.
        failing = f"https://{self.env.panel_host}:8443/kapali"
        pirsel, window = self.open_page([failing])
        window.click(*row_point(window, 0))
        pirsel.wait_for_log("info", "başlangıç sayfasına dönülüyor: " + failing)
        self.screenshot("unreachable-panel-address")
        self.assertEqual(opened_records(pirsel), [])
        self.assertEqual(self.home.opened_urls(), [])

    def test_other_schemes_reach_nothing(self):
        marker = "mailto:son@pirsel.test"
        refused = ["file:///etc/hostname", f"ftp://{self.env.panel_host}/dosya",
                   "javascript:void(0)", "uygulama:ac?x=1", "sms:+902120000000"]
        pirsel, window = self.open_page(refused + [marker])
        self.click_and_wait_for_marker(pirsel, window, range(len(refused)), len(refused), marker)
        self.assertEqual(opened_records(pirsel), [marker])
        self.assertEqual(self.home.opened_urls(), [marker])
        self.assert_page_kept(window)

    def test_panel_pages_redirects_posts_and_generated_documents_stay(self):
        report_url = self.panel_url("/__rapor")
        self.panel.add_redirect("/yonlendir", "/hedef?adim=1")
        self.panel.add_page(
            "/hedef", "Hedef",
            '<form method="post" action="/gonder"><input type="hidden" name="a" value="ç">'
            f'<button style="position:fixed;left:0;right:0;top:0;height:40px">Gönder</button></form>',
            loaded_script("hedef"))
        data_url = "data:text/html;charset=utf-8,<p>veri</p>"
        blob_page = html_page("Blob", link_rows([data_url]), (
            "fetch(%s, {method: 'POST', body: JSON.stringify({olay: 'blob', url: location.href, "
            "masaustu: window.__MORVA_PIRSEL_MASAUSTU__ || null})});" % json.dumps(report_url)))
        self.panel.add_handler("/gonder", lambda request: html_page(
            "Gönderildi", link_rows(["#"]),
            "rapor({olay: 'gonderildi', yontem: %s, govde: %s});"
            "var a = document.querySelector('a');"
            "a.href = URL.createObjectURL(new Blob([%s], {type: 'text/html'}));"
            % (json.dumps(request.method), json.dumps(request.text), script_text(blob_page))))

        pirsel, window = self.open_page(["/yonlendir"])
        window.click(*row_point(window, 0))
        landed = self.panel.wait_for_report({"olay": "hazir", "ad": "hedef"})
        self.assertEqual(landed.get("url"), self.panel_url("/hedef?adim=1"))

        window.click(*row_point(window, 0))
        posted = self.panel.wait_for_report({"olay": "gonderildi"})
        self.assertEqual((posted.get("yontem"), posted.get("govde")), ("POST", "a=%C3%A7"))

        window.click(*row_point(window, 0))
        blob = self.panel.wait_for_report({"olay": "blob"})
        self.assertTrue(blob.get("url").startswith("blob:" + self.panel.origin + "/"))
        # A document without a host gets the marker and nothing more.
        self.assertEqual(blob.get("masaustu"), {"surum": landed.get("masaustu")["surum"]})

        # The engine itself will not show a data document that a page opened
        # in the top frame; the window's policy lets it through.
        window.click(*row_point(window, 0))
        pirsel.wait_for_log("debug", "main-frame document allowed: " + data_url)
        self.assertEqual(opened_records(pirsel), [])
        self.assertEqual(self.home.opened_urls(), [])

    def test_frames_of_other_hosts_stay_inside_the_page(self):
        other = self.env.add_panel(OTHER_HOST)
        self.addCleanup(self.env.remove_panel, other)
        other.add_page("/cerceve", "Çerçeve", "<p>harita</p>",
                       "rapor({olay: 'cerceve', url: location.href});")
        other.add_page("/ikinci", "İkinci", "<p>ödeme</p>",
                       "rapor({olay: 'cerceve', url: location.href});")
        # A frame of the panel that moves itself to another host.
        self.panel.add_page("/kendi-cerceve", "Kendi", "<p>yönlendiriyor</p>",
                            f"location.href = 'https://{OTHER_HOST}/ikinci';")
        marker = "mailto:cerceve@pirsel.test"
        frames = (f'<iframe src="https://{OTHER_HOST}/cerceve" '
                  'style="position:fixed;top:80px;width:300px;height:200px"></iframe>'
                  '<iframe src="/kendi-cerceve" '
                  'style="position:fixed;top:300px;width:300px;height:200px"></iframe>')
        self.panel.add_page("/", "Çerçeveler", link_rows([marker]) + frames,
                            KEY_PROBE + loaded_script("politika"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "hazir", "ad": "politika"})
        other.wait_for_report({"olay": "cerceve", "url": f"https://{OTHER_HOST}/cerceve"})
        other.wait_for_report({"olay": "cerceve", "url": f"https://{OTHER_HOST}/ikinci"})
        self.click_and_wait_for_marker(pirsel, window, [], 0, marker)
        self.assertEqual(opened_records(pirsel), [marker])
        self.assert_page_kept(window)

    def test_new_windows_open_nothing_inside(self):
        marker = "mailto:pencere@pirsel.test"
        links = [
            ("/rapor-sayfasi", 'target="_blank"'),
            ("#", "onclick=\"window.open('/siparisler?sekme=1'); return false\""),
            ("#", "onclick=\"window.open(); return false\""),
            ("#", "onclick=\"window.open('about:blank', 'bos'); return false\""),
            marker,
        ]
        pirsel, window = self.open_page(links)
        self.click_and_wait_for_marker(pirsel, window, range(4), 4, marker)
        expected = [self.panel_url("/rapor-sayfasi"), self.panel_url("/siparisler?sekme=1"), marker]
        self.assertEqual(opened_records(pirsel), expected)
        self.assertEqual(sorted(self.home.opened_urls()), sorted(expected))
        self.assertEqual(len(pirsel.windows()), 1)
        self.assert_page_kept(window)


if __name__ == "__main__":
    import harness
    harness.main()
