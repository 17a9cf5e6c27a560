"""The desktop script in panel pages: the marker, the notification box, the
offline banner and the keys it turns into requests."""

from harness import PirselTestCase
from panel_support import (ELEMENT_PROBE, FAILURE, KEY_PROBE, SUCCESS, loaded_script,
                           program_version)

# The computed form of the style both elements share.
SHARED_STYLE = {"position": "fixed", "zIndex": "2147483647", "color": "rgb(232, 237, 247)",
                "borderRadius": "10px", "padding": "10px 16px", "textAlign": "center",
                "fontWeight": "600", "fontSize": "13px"}
OFFLINE_TEXT = ("İnternet bağlantısı koptu. Bağlantı gelince devam edebilirsiniz; "
                "kaydedilmemiş bir işlem varsa yeniden deneyin.")


def shares_style(report):
    css = report.get("css")
    return {k: css[k] for k in SHARED_STYLE} == SHARED_STYLE and css["transform"] != "none"


class PageScriptTest(PirselTestCase):
    def open_panel_page(self, script=""):
        self.panel.add_page("/", "Sayfa", "<h1>Sayfa</h1>",
                            KEY_PROBE + ELEMENT_PROBE + script + loaded_script("sayfa"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        ready = self.panel.wait_for_report({"olay": "hazir", "ad": "sayfa"})
        return pirsel, window, ready

    def test_marker_on_the_panel(self):
        _pirsel, _window, ready = self.open_panel_page()
        marker = ready.get("masaustu")
        self.assertEqual(marker["surum"], program_version())
        self.assertEqual(marker["istekler"], ["yazdir", "tam-ekran", "yenile", "guncelleme"])
        self.assertEqual(ready.get("iste"), "function")
        self.assertEqual(ready.get("bildir"), "function")

    def test_second_notification_replaces_the_first_and_hides_seven_seconds_later(self):
        _pirsel, _window, _ready = self.open_panel_page(script=(
            "var bir = performance.now();"
            "window.__pirselBildir('Birinci <b>bildirim</b>', true);"
            "setTimeout(function () {"
            "  rapor({olay: 'ikinci', an: performance.now(), bir: bir});"
            "  window.__pirselBildir('İkinci', 0);"
            "}, 1500);"))
        first = self.panel.wait_for_report({"olay": "oge", "metin": "Birinci <b>bildirim</b>"})
        self.assertEqual((first.get("arkaplan"), first.get("gorunur"), first.get("rol")),
                         (SUCCESS, True, "status"))
        self.assertTrue(shares_style(first), first.get("css"))
        self.assertEqual(first.get("css")["bottom"], "20px")
        second = self.panel.wait_for_report({"olay": "oge", "metin": "İkinci"})
        self.assertEqual((second.get("arkaplan"), second.get("gorunur")), (FAILURE, True))
        hidden = self.panel.wait_for_report(
            {"olay": "oge", "id": "pirsel-masaustu-bildirim", "gorunur": False}, timeout=20)
        called = self.panel.wait_for_report({"olay": "ikinci"})
        self.assertEqual(hidden.get("metin"), "İkinci")
        # Hidden 7 s after the second call: the first call's timer was
        # cancelled (it would have hidden the box 5.5 s after the second).
        self.assertGreaterEqual(hidden.get("an") - called.get("an"), 7000 - 50)

    def test_offline_banner_follows_the_network(self):
        _pirsel, _window, ready = self.open_panel_page()
        self.assertTrue(ready.get("masaustu"))
        after = len(self.panel.reports)
        self.network.set_online(False)
        shown = self.panel.wait_for_report({"olay": "oge", "id": "pirsel-masaustu-baglanti",
                                            "gorunur": True})
        self.assertEqual(shown.get("metin"), OFFLINE_TEXT)
        self.assertEqual(shown.get("arkaplan"), "rgb(138, 100, 0)")
        self.assertTrue(shares_style(shown), shown.get("css"))
        self.assertEqual(shown.get("css")["top"], "12px")
        self.network.set_online(True)
        self.panel.wait_for_report({"olay": "oge", "id": "pirsel-masaustu-baglanti",
                                    "gorunur": False}, after=after)

    def test_keys_become_requests(self):
        pirsel, window, _ready = self.open_panel_page()
        # Ctrl+Alt+R is the page's own; the key after it is a request, so the
        # request record proves the first one was decided.
        window.key("ctrl+alt+r")
        seen = self.panel.wait_for_report({"olay": "tus", "key": "r", "alt": True})
        self.assertFalse(seen.get("engellendi"))
        for keys in ("F5", "ctrl+r", "ctrl+shift+R"):
            with self.subTest(keys=keys):
                before = len(pirsel.log_records("info", "yenileme isteği: panel sayfası"))
                after = len(self.panel.reports)
                window.key(keys)
                self.wait_until(
                    lambda: len(pirsel.log_records("info", "yenileme isteği: panel sayfası"))
                    > before, message=f"a reload request for {keys}")
                self.panel.wait_for_report({"olay": "hazir", "ad": "sayfa"}, after=after)
        self.assertEqual(len(pirsel.log_records("info", "yenileme isteği: panel sayfası")), 3)

    def test_held_f11_sends_one_request(self):
        pirsel, window, _ready = self.open_panel_page()
        window.activate()
        self.screen.run(["xdotool", "keydown", "F11"])
        try:
            self.panel.wait_for_report({"olay": "tus", "key": "F11", "tekrar": True})
        finally:
            self.screen.run(["xdotool", "keyup", "F11"])
        pirsel.wait_for_log("info", "tam ekran: açıldı")
        window.wait_for_state("fullscreen")
        # A second press proves the repeats were read and ignored before it.
        window.key("F11")
        pirsel.wait_for_log("info", "tam ekran: kapandı")
        self.assertEqual([r.text for r in pirsel.log_records("info", "tam ekran")],
                         ["tam ekran: açıldı", "tam ekran: kapandı"])


if __name__ == "__main__":
    import harness
    harness.main()
