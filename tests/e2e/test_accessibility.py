"""What a screen reader and a keyboard user get from Pirsel's own surfaces:
the start page, the page script's notice and offline banner, the update
dialogs and the progress window, read over AT-SPI as Orca reads them, with
real keys. Each test is one run of the program that walks through many
states, so that the file stays short to run."""

import json
import re
import threading
from urllib.parse import urlsplit

import test_update as update
from accessibility_support import ScreenReader, accessibility_bus, countdown_seconds
from harness import PirselTestCase

FAILED = re.compile(r"^Bağlantı kurulamadı\. İnternet bağlantısı yok ya da \S+ adresine şu an "
                    r"ulaşılamıyor\.$")
OFFLINE_BANNER = ("İnternet bağlantısı koptu. Bağlantı gelince devam edebilirsiniz; kaydedilmemiş "
                  "bir işlem varsa yeniden deneyin.")
DOWNLOADED = "İndirildi: örnek rapor.txt · İndirilenler klasörüne kaydedildi"

# The panel home starts a download when the test presses "d".
DOWNLOAD_TRIGGER = r"""
window.addEventListener("keydown", function (e) {
  if (e.key === "d") location.href = "/ornek/rapor.txt";
});
rapor({ olay: "hazir" });
"""

# The panel home asks for notifications when the test presses "n".
NOTIFICATION_TRIGGER = r"""
window.addEventListener("keydown", function (e) {
  if (e.key === "n") Notification.requestPermission().then(function (cevap) {
    rapor({ olay: "bildirim", sonuc: cevap });
  });
});
rapor({ olay: "hazir" });
"""


def document_of(tree):
    return tree.find(role="document web")


class AccessibilityTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        bus = accessibility_bus(self.home)
        self.bus_env = {"AT_SPI_BUS_ADDRESS": bus}
        self.reader = ScreenReader(self, bus)

    def start(self, **env):
        pirsel = self.start_pirsel(env={**self.bus_env, **env})
        self.window = pirsel.wait_for_window()
        return pirsel

    def test_start_page_panel_notice_and_banner_by_keyboard_and_screen_reader(self):
        self.panel.stop()
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<h1>Panel</h1>", DOWNLOAD_TRIGGER)
        pirsel = self.start()
        reader, pid = self.reader, pirsel.pid

        # The failure is announced, in the shell's words.
        failed = reader.wait_for_announcement(pid, FAILED)
        self.assertEqual(reader.announcements(pid)[:failed], ["Bağlanılıyor…"])

        def failure_page(tree):
            document = document_of(tree)
            button = tree.find(role="push button", name="Yeniden dene")
            status = tree.find(role="status bar", text="Bağlantı kurulamadı")
            return document and button and status and (tree, document, button)
        tree, document, button = reader.wait_for_tree(pid, failure_page, "the failure state")
        self.assertEqual(tree[0]["role"], "application")
        self.assertEqual(tree[0]["name"], "Pirsel")
        self.assertTrue(tree.find(role="frame", name="Pirsel"), tree.summary())
        self.assertTrue(tree.find(role="heading", name="Pirsel") or
                        tree.find(role="heading", text="Pirsel"), tree.summary())
        page = tree.subtree(document)
        self.assertTrue(page.find(text=re.compile("adresine şu an ulaşılamıyor")), page.summary())
        self.assertTrue(button.has("focusable"), button)

        # The web view has the keyboard focus from the start: one Tab reaches
        # the button, and Enter presses it: a new attempt, before
        # the countdown has come near its end (which would announce itself).
        def countdown(tree):
            return next((countdown_seconds(n["text"]) for n in tree if countdown_seconds(n["text"])),
                        None)
        left = reader.wait_for_tree(pid, countdown, "the countdown line")
        self.assertGreater(left, 6, "the test reached the countdown late")
        self.window.key("Tab")
        reader.wait_for_tree(pid, lambda t: t.find(role="push button", name="Yeniden dene",
                                                  state="focused"), "the button focused by Tab")
        heard = len(reader.announcements(pid))
        self.window.key("Return")
        again = reader.wait_for_announcement(pid, FAILED, after=heard)
        self.assertEqual(reader.announcements(pid)[heard:again], ["Bağlanılıyor…"])
        # The focus is back on the button for the next press.
        reader.wait_for_tree(pid, lambda t: t.find(role="push button", name="Yeniden dene",
                                                  state="focused"), "the button focused again")

        # The countdown line, polled, goes down a second at a time; its last
        # seconds are announced once, not at every step.
        values = []

        def next_value(tree):
            value = countdown(tree)
            if value and (not values or value < values[-1]):
                values.append(value)
            return len(values) >= 3
        reader.wait_for_tree(pid, next_value, "the countdown going down")
        self.assertEqual(values, sorted(values, reverse=True))
        self.assertEqual(values[0] - values[-1], len(values) - 1, values)
        near = reader.wait_for_announcement(pid, "5 saniye sonra yeniden denenecek.", after=again)

        # At 200 % zoom in the smallest window the page needs no sideways
        # scrolling: nothing reaches past the document's edges.
        self.window.resize(960, 620)
        self.window.wait_for(lambda w: w.size() == (960, 620))
        def heading_height(tree):
            heading = tree.find(role="heading")
            return heading["extents"][3] if heading and heading["extents"] else 0
        unzoomed = heading_height(tree)
        height = unzoomed
        # Each Ctrl++ is one zoom step; as many as it takes to reach 200 %.
        while height < 2 * unzoomed - 1:
            self.window.key("ctrl+plus")
            zoomed, height = reader.wait_for_tree(
                pid, lambda t: heading_height(t) > height and (t, heading_height(t)),
                "the page zooming in")
        # The web view's scroll pane is the viewport.
        viewport = zoomed.find(role="scroll pane")
        left_edge = viewport["extents"][0]
        right_edge = left_edge + viewport["extents"][2]
        for node in zoomed.subtree(document_of(zoomed))[1:]:
            x, _, width, _ = node["extents"] or (left_edge, 0, 0, 0)
            if width > 0:
                self.assertGreaterEqual(x, left_edge - 1, node)
                self.assertLessEqual(x + width, right_edge + 1, node)
        self.window.key("ctrl+0")

        # The panel comes back: the next attempt opens it, and says so.
        self.panel.start()
        opening = reader.wait_for_announcement(pid, "Açılıyor…", after=near)
        heard = reader.announcements(pid)
        self.assertEqual(heard[opening - 1], "Bağlanılıyor…")
        self.assertFalse([(a, b) for a, b in zip(heard, heard[1:])
                          if countdown_seconds(a) and countdown_seconds(b)], heard)
        self.panel.wait_for_report({"olay": "hazir"})

        # A download's notice is announced, and its box is a named region.
        self.window.key("d")
        reader.wait_for_announcement(pid, DOWNLOADED, after=opening)
        notice = reader.wait_for_tree(pid, lambda t: t.find(name="Pirsel bildirimi"),
                                      "the notice region")
        self.assertEqual(notice["role"], "status bar")

        # So is the offline banner, once.
        heard = len(reader.announcements(pid))
        self.network.set_online(False)
        reader.wait_for_announcement(pid, OFFLINE_BANNER, after=heard)
        banner = reader.wait_for_tree(pid, lambda t: t.find(name="Bağlantı uyarısı"),
                                      "the banner region")
        self.assertEqual(banner["role"], "status bar")
        self.assertEqual(reader.announcements(pid).count(OFFLINE_BANNER), 1)

    def serve_update(self, server, endpoint_path, version):
        manifest = {
            "version": "v" + version,
            "notes": "Deneme sürümü",
            "pub_date": "2026-12-16T10:00:00Z",
            "platforms": {"linux-x86_64": {"url": server.url(update.PACKAGE_PATH),
                                           "signature": update.sign(update.PACKAGE)}},
        }
        server.add_route(endpoint_path, json.dumps(manifest), content_type="application/json")

    def dialog(self, pid, title):
        """The dialog's subtree once it is in the tree with a focused button."""
        def shown(tree):
            box = tree.find(name=title, role=re.compile("^(alert|dialog|frame)$"))
            return (box and tree.subtree(box).find(role="push button", state="focused")
                    and tree.subtree(box))
        return self.reader.wait_for_tree(pid, shown, f"the dialog {title!r}")

    def dialog_gone(self, pid, title):
        self.reader.wait_for_tree(pid, lambda t: not t.find(name=title, role=re.compile(
            "^(alert|dialog|frame)$")), f"the dialog {title!r} closed")

    def assert_buttons(self, box, names, safe):
        buttons = box.find_all(role="push button")
        self.assertEqual([b["name"] for b in buttons], names, box.summary())
        chosen = box.find(role="push button", name=safe)
        self.assertTrue(chosen.has("focused"), chosen)
        self.assertTrue(chosen.has("is-default"), chosen)

    def test_update_dialogs_and_progress_window_by_keyboard_and_screen_reader(self):
        endpoint = urlsplit(self.env.update_endpoint)
        server = (self.panel if endpoint.hostname == self.env.panel_host
                  else self.env.add_panel(endpoint.hostname))
        self.serve_update(server, endpoint.path, update.OFFERED)
        gate = threading.Event()
        self.addCleanup(gate.set)
        server.add_handler(update.PACKAGE_PATH,
                           update.dripping(update.PACKAGE, pieces=8, gate=gate, stop_after=2))
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<h1>Panel</h1>", update.MANUAL_TRIGGER)
        temp = self.home.path / "tmp"
        temp.mkdir()
        pirsel = self.start(TMPDIR=str(temp))
        pid = pirsel.pid

        # The automatic offer: "Sonra" is the default and has the focus;
        # Escape means "Sonra".
        offer = pirsel.wait_for_log("debug", "ileti kutusu: Yeni sürüm var | ")
        self.screen.wait_for_window(name="^Yeni s").activate()
        box = self.dialog(pid, "Yeni sürüm var")
        self.assert_buttons(box, ["Güncelle", "Sonra"], "Sonra")
        # Named by its title, in Turkish; the level icon says nothing in English.
        self.assertFalse(box.find(name="Information"), box.summary())
        self.assertTrue(box.find(text=re.compile(r"^Pirsel 9\.9\.9 hazır\.")), box.summary())
        self.screen.wait_for_window(name="^Yeni s").key("Escape")
        declined = pirsel.wait_for_log("debug", "ileti kutusu yanıtı: Yeni sürüm var | ",
                                       after=offer.index)
        self.assertTrue(declined.text.endswith("| kapatıldı"), declined.text)
        self.dialog_gone(pid, "Yeni sürüm var")
        self.assertFalse(any(r.path == update.PACKAGE_PATH for r in server.requests))

        # Asked again by hand, the user moves to "Güncelle" and presses it.
        self.panel.wait_for_report({"olay": "hazir"})
        self.window.key("u")
        offer = pirsel.wait_for_log("debug", "ileti kutusu: Yeni sürüm var | ",
                                    after=declined.index + 1)
        self.dialog(pid, "Yeni sürüm var")
        self.screen.wait_for_window(name="^Yeni s").key("shift+Tab", "space")
        accepted = pirsel.wait_for_log("debug", "ileti kutusu yanıtı: Yeni sürüm var | ",
                                       after=offer.index)
        self.assertTrue(accepted.text.endswith("| 0"), accepted.text)

        # The progress window: its bar, named by the line above it, reads as
        # "%N" while the package drips in; "İptal" has the focus.
        self.screen.wait_for_window(name="^Pirsel g[^ ]*ncelleniyor$").activate()
        spoken = []

        def stalled(tree):
            bar = tree.find(role="progress bar")
            if bar is None:
                return None
            if bar["description"] and (not spoken or spoken[-1] != bar["description"]):
                spoken.append(bar["description"])
            return bar["description"] == "%25" and (tree, bar)
        tree, bar = self.reader.wait_for_tree(pid, stalled, "the bar at 25 %")
        self.assertEqual(bar["name"], "Sürüm 9.9.9 indiriliyor…")
        self.assertAlmostEqual(bar["value"]["current"] / (bar["value"]["maximum"] or 1), 0.25,
                               delta=0.01)
        self.assertTrue(all(re.fullmatch(r"%\d+", s) for s in spoken), spoken)
        self.assertTrue(tree.find(role="frame", name="Pirsel güncelleniyor"), tree.summary())
        cancel = tree.find(role="push button", name="İptal")
        self.assertTrue(cancel and cancel.has("focused"), tree.summary())

        # Escape stops the transfer exactly as "İptal" does.
        self.screen.wait_for_window(name="^Pirsel g[^ ]*ncelleniyor$").key("Escape")
        stopped = pirsel.wait_for_log("debug", "güncelleme indirmesi durduruldu",
                                      after=accepted.index)
        pirsel.wait_for_log("debug", "ilerleme penceresi kapandı", after=stopped.index)
        self.dialog_gone(pid, "Pirsel güncelleniyor")
        pirsel.assert_no_log("debug", "ileti kutusu: Güncelleme kurulamadı")

        # A one-button box: "Tamam" is the default, and Escape closes it.
        self.serve_update(server, endpoint.path, "0.0.1")
        self.window.key("u")
        current = pirsel.wait_for_log("debug", "ileti kutusu: Güncel | ", after=stopped.index)
        self.screen.wait_for_window(name="^G[^ ]*ncel$").activate()
        box = self.dialog(pid, "Güncel")
        self.assert_buttons(box, ["Tamam"], "Tamam")
        self.screen.wait_for_window(name="^G[^ ]*ncel$").key("Escape")
        pirsel.wait_for_log("debug", "ileti kutusu yanıtı: Güncel | kapatıldı", after=current.index)
        self.dialog_gone(pid, "Güncel")

    def test_notification_question_by_keyboard_and_screen_reader(self):
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<h1>Panel</h1>",
                            NOTIFICATION_TRIGGER)
        pirsel = self.start()
        self.panel.wait_for_report({"olay": "hazir"})
        self.window.key("n")

        # The box belongs to the main window, whose frame has the same title.
        def shown(tree):
            box = tree.find(name="Pirsel", role=re.compile("^(alert|dialog)$"))
            return (box and tree.subtree(box).find(role="push button", state="focused")
                    and tree.subtree(box))
        box = self.reader.wait_for_tree(pirsel.pid, shown, "the notification question")
        self.assert_buttons(box, ["İzin ver", "İzin verme"], "İzin verme")
        # Named by its title, in Turkish; the question icon says nothing in English.
        self.assertFalse(box.find(name="Question"), box.summary())
        self.assertTrue(box.find(text="Panel bildirim göstermek istiyor."), box.summary())
        question = self.wait_until(
            lambda: next((w for w in pirsel.windows() if w.id != self.window.id), None), 30,
            "the question's window")
        question.key("Escape")
        self.assertEqual(self.panel.wait_for_report({"olay": "bildirim"}).get("sonuc"), "denied")


if __name__ == "__main__":
    import harness
    harness.main()
