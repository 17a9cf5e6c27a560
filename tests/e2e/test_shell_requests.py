"""Requests a panel page sends the shell through its document title: the title
comes back as it was, and each request does what it names."""

import json
import re

from harness import PirselTestCase
from panel_support import KEY_PROBE, loaded_script

PREFIX = "PIRSEL-KABUK:"


def as_read(title):
    """A title as a page reads it back: document.title strips and collapses
    ASCII white space, and so does the engine's report of it."""
    return re.sub(r"[ \t\n\f\r]+", " ", title).strip(" \t\n\f\r")

# Sets each title in turn and reports every value the title takes, so the
# test sees both what the shell put back and what it left alone.
TITLE_RUNNER = r"""
window.basliklar = function (adimlar) {
  var i = 0;
  function sonraki() {
    if (i >= adimlar.length) { rapor({ olay: "bitti" }); return; }
    var adim = adimlar[i++];
    document.title = adim.yaz;
    function bekle() {
      if (document.title === adim.bekle) {
        rapor({ olay: "baslik", ad: adim.ad, baslik: document.title });
        sonraki();
      } else {
        setTimeout(bekle, 10);
      }
    }
    bekle();
  }
  sonraki();
};
"""


class ShellRequestTest(PirselTestCase):
    def open_panel_page(self, path="/", script=""):
        self.panel.add_page(path.split("?")[0], "Kabuk", "<h1>Kabuk</h1>",
                            TITLE_RUNNER + KEY_PROBE + script + loaded_script("kabuk"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        return pirsel, window

    def test_saved_titles_come_back_exactly(self):
        long_title = "Şube raporu " + "ğüşiöç|\"\\" * 332
        self.assertEqual(len(long_title), 3000)
        # Each step: what the page writes, what the title must become.
        steps = [
            ("dikey", PREFIX + "deneme|1|A | B | C", "A | B | C"),
            ("tirnak", PREFIX + 'deneme|2|"Rapor" \\ C:\\dosya', '"Rapor" \\ C:\\dosya'),
            ("satir", PREFIX + "deneme|3|bir\nalt\tsekme\r", "bir\nalt\tsekme\r"),
            ("yalin", PREFIX, ""),
            ("ayrac", PREFIX + "deneme|sadece-damga", ""),
            ("cift", PREFIX + "deneme|4|" + PREFIX + "deneme|5|Son", "Son"),
            ("uzun", PREFIX + "deneme|6|" + long_title, long_title),
            # Not requests: the title stays as written.
            ("kucuk", "pirsel-kabuk:deneme|7|x", "pirsel-kabuk:deneme|7|x"),
            ("eksik", PREFIX[:12] + "deneme|8|x", PREFIX[:12] + "deneme|8|x"),
            ("son", PREFIX + "Deneme|9|Bitti", "Bitti"),
        ]
        pirsel, _window = self.open_panel_page(script="basliklar(%s);" % json.dumps(
            [{"ad": name, "yaz": written, "bekle": as_read(expected)}
             for name, written, expected in steps]))
        self.panel.wait_for_report({"olay": "bitti"}, timeout=60)
        for name, _written, expected in steps:
            with self.subTest(step=name):
                self.assertEqual(self.panel.wait_for_report({"olay": "baslik", "ad": name})
                                 .get("baslik"), as_read(expected))
        pirsel.wait_for_log("warning", "bilinmeyen kabuk isteği: Deneme")
        unknown = [r.text for r in pirsel.log_records("warning", "bilinmeyen kabuk isteği")]
        # One record per request read, in order: the bare prefix names no
        # command, the doubled request is read twice, the two ordinary
        # titles are not read at all.
        self.assertEqual(unknown, ["bilinmeyen kabuk isteği: deneme"] * 3
                         + ["bilinmeyen kabuk isteği: "]
                         + ["bilinmeyen kabuk isteği: deneme"] * 4
                         + ["bilinmeyen kabuk isteği: Deneme"])
        # The window's own caption never follows the page's title.
        self.assertEqual(_window.title(), "Pirsel")

    def test_a_request_right_after_a_long_title_is_read_once(self):
        # The engine reports a long title cut short, so the shell reads the
        # whole of it from the page. A request written while that read is on
        # its way must still be carried out once, not by the read and again
        # by its own report. Each round lets the page run a few more short
        # tasks before it holds its thread and writes the request, so some
        # rounds write it just as the read arrives.
        rounds = 24
        pirsel, _window = self.open_panel_page(script=r"""
            var uzun = "Uzun başlık " + "ş".repeat(1500);
            var kanal = new MessageChannel();
            var sonraki = null;
            kanal.port1.onmessage = function () { sonraki(); };
            function gec(kez, sonra) {
              if (kez === 0) { sonra(); return; }
              sonraki = function () { gec(kez - 1, sonra); };
              kanal.port2.postMessage(0);
            }
            (function tur(i) {
              // A last request with no long title before it: its record
              // comes after any second reading of the ones before.
              if (i >= %d) { document.title = "PIRSEL-KABUK:bitis"; return; }
              document.title = uzun;
              gec(i, function () {
                var son = Date.now() + 20;
                while (Date.now() < son) {}
                document.title = "PIRSEL-KABUK:deneme" + i + "|1|kisa";
                (function bekle() {
                  if (document.title === "kisa") { tur(i + 1); } else { gec(1, bekle); }
                })();
              });
            })(0);
        """ % rounds)
        pirsel.wait_for_log("warning", "bilinmeyen kabuk isteği: bitis", timeout=60)
        unknown = [r.text for r in pirsel.log_records("warning", "bilinmeyen kabuk isteği")]
        self.assertEqual(unknown, ["bilinmeyen kabuk isteği: deneme%d" % i
                                   for i in range(rounds)]
                         + ["bilinmeyen kabuk isteği: bitis"])

    def test_full_screen_switches_on_and_off(self):
        pirsel, window = self.open_panel_page()
        self.panel.wait_for_report({"olay": "hazir", "ad": "kabuk"})
        window.key("F11")
        pirsel.wait_for_log("info", "tam ekran: açıldı")
        window.wait_for_state("fullscreen")
        window.key("F11")
        closed = pirsel.wait_for_log("info", "tam ekran: kapandı")
        window.wait_for_state("fullscreen", present=False)
        self.assertEqual([r.text for r in pirsel.log_records("info", "tam ekran")],
                         ["tam ekran: açıldı", "tam ekran: kapandı"])
        self.assertGreater(closed.index, 0)

    def test_two_quick_requests_log_on_then_off(self):
        # The second request follows as soon as the shell has read the first
        # (it put the title back), long before the window system has applied
        # full screen.
        pirsel, window = self.open_panel_page(script=(
            "var istek = window.__MORVA_PIRSEL_MASAUSTU__.iste;"
            "istek('tam-ekran');"
            "(function bekle() {"
            "  if (document.title.indexOf('PIRSEL-KABUK:') === 0) { setTimeout(bekle, 1); return; }"
            "  istek('tam-ekran');"
            "})();"))
        pirsel.wait_for_log("info", "tam ekran: kapandı")
        self.assertEqual([r.text for r in pirsel.log_records("info", "tam ekran")],
                         ["tam ekran: açıldı", "tam ekran: kapandı"])
        window.wait_for_state("fullscreen", present=False)

    def test_print_request_opens_the_print_dialog(self):
        pirsel, window = self.open_panel_page(
            script="document.title = 'Satış Raporu'; window.__MORVA_PIRSEL_MASAUSTU__.iste('yazdir');")
        pirsel.wait_for_log("info", "yazdırma isteği: panel sayfası")
        dialog = self.screen.wait_for_window(pid=pirsel.pid, name="^(Print|Yazdır)$")
        self.assertNotEqual(dialog, window)
        self.screenshot("yazdirma")
        pirsel.assert_no_log("warning", "yazdırma paneli açılamadı")
        dialog.key("Escape")
        dialog.wait_until_gone()

    def test_reload_returns_to_the_same_address(self):
        path = "/derin/sayfa?ay=%C5%9Fubat&sira=2#satir-7"
        self.panel.add_route("/", "<script>location.replace(%s)</script>" % json.dumps(path))
        pirsel, window = self.open_panel_page(path)
        first = self.panel.wait_for_report({"olay": "hazir", "ad": "kabuk"})
        self.assertEqual(first.get("url"), self.panel_url(path))
        after = len(self.panel.reports)
        requested = len(self.panel.requests)
        window.key("F5")
        pirsel.wait_for_log("info", "yenileme isteği: panel sayfası")
        again = self.panel.wait_for_report({"olay": "hazir", "ad": "kabuk"}, after=after)
        self.assertEqual(again.get("url"), self.panel_url(path))
        # The start page went straight to the return address, not to the
        # panel's home.
        paths = [r.path for r in self.panel.requests[requested:] if r.path != "/__rapor"]
        self.assertEqual(paths, ["/derin/sayfa"])


if __name__ == "__main__":
    import harness
    harness.main()
