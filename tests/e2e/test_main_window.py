"""The main window as the user meets it: size, place, title, minimum size,
zoom, closing, a second start and what the web view remembers across a
restart."""

import time

from harness import PirselTestCase

INNER = (1400, 900)
MINIMUM = (960, 620)
# openbox's frame puts a title bar above the client area; a centred frame
# moves the client area down by at most that much.
TITLE_BAR_ALLOWANCE = 30

# Reports the page's own idea of its size: zoom changes the CSS pixels that
# fit into the same window.
SIZE_PROBE = r"""
rapor({ olay: "boyut", genislik: window.innerWidth, oran: window.devicePixelRatio });
window.addEventListener("resize", function () {
  rapor({ olay: "boyut", genislik: window.innerWidth, oran: window.devicePixelRatio });
});
"""

# Shows what the page kept from an earlier run, then stores a new mark.
MEMORY_PROBE = r"""
rapor({ olay: "hafiza", cerez: document.cookie, yerel: localStorage.getItem("pirsel-deneme") });
document.cookie = "pirsel-deneme=" + __ISARET__ + "; max-age=86400; path=/; Secure";
localStorage.setItem("pirsel-deneme", "" + __ISARET__);
rapor({ olay: "yazildi" });
"""


class MainWindowTest(PirselTestCase):

    def test_fresh_start_opens_a_centred_window_titled_pirsel(self):
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        window.wait_for(lambda w: w.size() == INNER)
        geometry = window.geometry()
        self.assertEqual(window.title(), "Pirsel")
        self.assertLessEqual(abs(geometry.x - (self.screen.width - INNER[0]) // 2), 2, geometry)
        centred_y = (self.screen.height - INNER[1]) // 2
        self.assertGreaterEqual(geometry.y, centred_y - 2, geometry)
        self.assertLessEqual(geometry.y, centred_y + TITLE_BAR_ALLOWANCE, geometry)
        self.assertNotIn("maximized", window.states())
        self.assertNotIn("fullscreen", window.states())

    def test_window_cannot_shrink_below_its_minimum(self):
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        window.wait_for(lambda w: w.size() == INNER)
        window.resize(500, 300)
        window.wait_for(lambda w: w.size() != INNER)
        self.assertEqual(window.size(), MINIMUM)
        window.resize(1100, 700)
        window.wait_for(lambda w: w.size() == (1100, 700))

    def test_title_stays_pirsel_while_the_panel_shows_its_own(self):
        self.panel.add_page("/", "Sipariş listesi", "<h1>Siparişler</h1>",
                            'rapor({ olay: "yuklendi", baslik: document.title });')
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        report = self.panel.wait_for_report({"olay": "yuklendi"}, timeout=60)
        self.assertEqual(report.get("baslik"), "Sipariş listesi")
        # The record of the panel's own title, told apart by its length.
        pirsel.wait_for_log("debug", f"document title changed ({len('Sipariş listesi')} UTF-16")
        self.assertEqual(window.title(), "Pirsel")

    def test_browser_keys_act_only_when_the_page_leaves_them(self):
        # While the page holds its "tut" flag it takes Ctrl+P for itself.
        self.panel.add_page("/", "Birinci", "<p>Birinci</p>", r"""
          window.tut = true;
          window.addEventListener("keydown", function (e) {
            if (window.tut && e.ctrlKey && e.key === "p") e.preventDefault();
            if (e.key === "b") window.tut = false;
            if (e.key === "g") location.href = "/ikinci";
            rapor({ olay: "tus", key: e.key, tut: window.tut });
          });
          window.addEventListener("pageshow", function () {
            rapor({ olay: "yuklendi", sayfa: "birinci" });
          });""")
        # "pageshow" also fires for a page that comes back from the
        # back-forward cache without loading again.
        self.panel.add_page("/ikinci", "İkinci", "<p>İkinci</p>", r"""
          window.addEventListener("pageshow", function () {
            rapor({ olay: "yuklendi", sayfa: "ikinci" });
          });""")
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        loaded = self.panel.wait_for_report({"sayfa": "birinci"}, timeout=60)

        window.key("ctrl+p")
        taken = self.panel.wait_for_report({"olay": "tus", "key": "p"}, after=loaded.index)
        # A print dialog would have taken the focus from the page by now.
        window.key("x")
        self.panel.wait_for_report({"olay": "tus", "key": "x"}, after=taken.index)
        self.assertEqual(self.screen.windows(name="^Print$"), [])

        window.key("b")
        self.panel.wait_for_report({"olay": "tus", "key": "b", "tut": False}, after=taken.index)
        window.key("ctrl+p")
        printing = self.screen.wait_for_window(name="^Print$")
        printing.key("Escape")
        printing.wait_until_gone()

        window.key("g")
        second = self.panel.wait_for_report({"sayfa": "ikinci"}, after=loaded.index)
        window.key("alt+Left")
        back = self.panel.wait_for_report({"sayfa": "birinci"}, after=second.index)
        window.key("alt+Right")
        self.panel.wait_for_report({"sayfa": "ikinci"}, after=back.index)

    def test_downloads_land_under_a_free_name_and_never_replace_a_file(self):
        self.panel.add_page("/", "Panel", "", r"""
          rapor({ olay: "yuklendi" });
          window.addEventListener("keydown", function (e) {
            if (e.key === "d") location.href = "/ornek/rapor.txt";
          });""")
        existing = self.home.downloads / "örnek rapor.txt"
        existing.write_text("kullanıcının dosyası")
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "yuklendi"}, timeout=60)

        window.key("d")
        first = pirsel.wait_for_log("debug", "/ornek/rapor.txt finished")
        window.key("d")
        pirsel.wait_for_log("debug", "/ornek/rapor.txt finished", after=first.index + 1)

        self.assertEqual(existing.read_text(), "kullanıcının dosyası")
        saved = sorted(p.name for p in self.home.downloads.iterdir())
        self.assertEqual(saved, ["örnek rapor (1).txt", "örnek rapor (2).txt", "örnek rapor.txt"])
        for name in saved[:2]:
            self.assertEqual((self.home.downloads / name).read_bytes(),
                             "Örnek rapor dosyası\nSatır 2\n".encode())
        pirsel.assert_no_log("warning", "download")

    def test_a_title_longer_than_the_engine_reports_is_read_whole(self):
        # The engine reports 1,000 UTF-16 units at most; "ğ" is one unit and
        # "𝄞" two, so both counts are checked.
        self.panel.add_page("/", "Panel", "", r"""
          document.title = "ğ".repeat(1200) + "𝄞" + "son";
          rapor({ olay: "baslik", uzunluk: document.title.length });""")
        pirsel = self.start_pirsel()
        report = self.panel.wait_for_report({"olay": "baslik"}, timeout=60)
        self.assertEqual(report.get("uzunluk"), 1205)
        pirsel.wait_for_log("debug", "whole document title read (1205 UTF-16 units)")
        self.assertEqual(pirsel.wait_for_window().title(), "Pirsel")

    def test_ctrl_wheel_and_ctrl_keys_zoom_the_page(self):
        self.panel.add_page("/", "Panel", "<p>Yakınlaştırma</p>", SIZE_PROBE)
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        first = self.panel.wait_for_report({"olay": "boyut"}, timeout=60)
        width = first.get("genislik")
        self.assertEqual(width, INNER[0])

        def wait_for_width(compare, after):
            return self.panel.wait_for_report(
                lambda r: r.data and r.data.get("olay") == "boyut"
                and compare(r.data["genislik"]), after=after)

        window.activate()
        window.mouse_move(300, 300)
        mark = len(self.panel.reports)
        self.screen.run(["xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
        zoomed_in = wait_for_width(lambda w: w < width, mark)
        mark = zoomed_in.index + 1
        window.key("ctrl+0")
        wait_for_width(lambda w: w == width, mark)
        mark = len(self.panel.reports)
        self.screen.run(["xdotool", "keydown", "ctrl", "click", "5", "keyup", "ctrl"])
        zoomed_out = wait_for_width(lambda w: w > width, mark)
        window.key("ctrl+0")
        wait_for_width(lambda w: w == width, zoomed_out.index + 1)
        window.key("ctrl+plus")
        wait_for_width(lambda w: w < width, zoomed_out.index + 1)
        # The wheel with Ctrl zooms instead of scrolling the page.
        self.assertFalse([r for r in self.panel.reports if r.get("olay") == "tekerlek"])

    def test_closing_ends_the_process_at_once_while_a_connect_hangs(self):
        # Connections to the panel hang, so the start page's reachability
        # test stays blocked on the runtime's blocking pool.
        self.network.drop(self.panel.address, 443)
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        window.wait_until_painted(minimum_colours=2)
        window.close()
        started = time.monotonic()
        self.assertEqual(pirsel.wait_for_exit(timeout=10), 0)
        self.assertLess(time.monotonic() - started, 5)

    def test_a_second_start_opens_its_own_window_in_its_own_process(self):
        self.start_session_bus()
        first = self.start_pirsel()
        first_window = first.wait_for_window()
        second = self.start_pirsel()
        second_window = second.wait_for_window()
        self.assertNotEqual(first.pid, second.pid)
        self.assertNotEqual(first_window, second_window)
        self.assertEqual(second_window.title(), "Pirsel")
        second_window.close()
        self.assertEqual(second.wait_for_exit(), 0)
        self.assertTrue(first.running())
        self.assertTrue(first_window.exists())
        first_window.close()
        self.assertEqual(first.wait_for_exit(), 0)

    def test_cookies_and_local_storage_survive_a_restart(self):
        mark = str(int(time.time() * 1000))
        self.panel.add_page("/", "Panel", "", MEMORY_PROBE.replace("__ISARET__", mark))
        pirsel = self.start_pirsel()
        before = self.panel.wait_for_report({"olay": "hafiza"}, timeout=60)
        self.assertEqual(before.get("cerez"), "")
        self.assertIsNone(before.get("yerel"))
        self.panel.wait_for_report({"olay": "yazildi"})
        pirsel.wait_for_window().close()
        self.assertEqual(pirsel.wait_for_exit(), 0)

        again = self.start_pirsel()
        after = self.panel.wait_for_report({"olay": "hafiza"}, after=before.index + 1, timeout=60)
        self.assertEqual(after.get("cerez"), "pirsel-deneme=" + mark)
        self.assertEqual(after.get("yerel"), mark)
        self.assertTrue((self.home.data / "com.morvayazilim.pirsel" / "cookies.sqlite").exists())
        again.wait_for_window().close()
        self.assertEqual(again.wait_for_exit(), 0)


# Takes Ctrl + wheel for itself, as a map or a chart does, and reports each
# wheel event it took. The engine learns where a page listens for the wheel
# when it draws the page: "dinliyor" comes once a frame has been drawn with
# the listener in place.
WHEEL_TAKER = r"""
window.addEventListener("wheel", function (e) {
  if (!e.ctrlKey) return;
  e.preventDefault();
  rapor({ olay: "tekerlek-alindi", dy: e.deltaY });
}, { passive: false });
requestAnimationFrame(function () {
  requestAnimationFrame(function () { rapor({ olay: "dinliyor" }); });
});
"""


class TouchpadZoomTest(PirselTestCase):
    """Ctrl + wheel from a mouse (XTEST's wheel buttons) and from a touchpad
    (smooth scroll deltas of an XInput2 scroll valuator)."""

    touchpad = True

    def open_zoom_page(self, script):
        self.panel.add_page("/", "Panel", "<p>Yakınlaştırma</p>", SIZE_PROBE + script)
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        first = self.panel.wait_for_report({"olay": "boyut"}, timeout=60)
        self.assertEqual(first.get("genislik"), INNER[0])
        window.activate()
        window.mouse_move(300, 300)
        return window

    def swipe_with_ctrl(self, notches):
        self.screen.run(["xdotool", "keydown", "ctrl"])
        try:
            self.screen.touchpad.scroll(notches)
        finally:
            self.screen.run(["xdotool", "keyup", "ctrl"])

    def wait_for_width(self, width, after):
        return self.panel.wait_for_report(
            lambda r: r.get("olay") == "boyut" and abs(r.get("genislik") - width) <= 1,
            after=after)

    def test_a_page_that_takes_ctrl_wheel_keeps_the_zoom_level(self):
        self.open_zoom_page(WHEEL_TAKER)
        self.panel.wait_for_report({"olay": "dinliyor"})
        mark = len(self.panel.reports)
        self.screen.run(["xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
        self.panel.wait_for_report({"olay": "tekerlek-alindi"}, after=mark)
        mark = len(self.panel.reports)
        self.swipe_with_ctrl([0.0] + [-0.25] * 12)
        self.panel.wait_for_report({"olay": "tekerlek-alindi"}, after=mark)
        # The keys still zoom, and their one step is the first change: the
        # wheel, taken by the page, changed nothing before it.
        self.screen.key("ctrl+plus")
        step = self.panel.wait_for_report({"olay": "boyut"}, after=mark)
        self.assertAlmostEqual(step.get("genislik"), INNER[0] / 1.1, delta=1)

    def test_a_touchpad_swipe_zooms_by_the_notches_it_adds_up_to(self):
        self.open_zoom_page("")
        mark = len(self.panel.reports)
        # One swipe of 25 tenths of a notch: two notches and a half, so two
        # steps (the leading zero lets the toolkit learn where the valuator
        # stands).
        self.swipe_with_ctrl([0.0] + [-0.1] * 25)
        two_steps = self.wait_for_width(INNER[0] / 1.21, mark)
        # A key step out lands one step from there: the swipe made no more
        # steps after the second.
        self.screen.key("ctrl+minus")
        self.wait_for_width(INNER[0] / 1.1, two_steps.index + 1)
        self.assertFalse([r for r in self.panel.reports[mark:]
                          if r.get("olay") == "boyut" and r.get("genislik") < INNER[0] / 1.21 - 1])


if __name__ == "__main__":
    import harness
    harness.main()
