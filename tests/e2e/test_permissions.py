"""What a page may use: every permission a page can ask the engine for is
refused without a question, except notifications from the panel itself,
which the user answers once in a dialog of the main window. An allowed
notification reaches the desktop's notification service; the answer holds
in later runs; no other origin can ask."""

import json
import os

from harness import PirselTestCase

SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_service.py")

# Asks for every kind in turn, reporting each outcome; each question has its
# own time limit on the page, so one the engine leaves unanswered cannot hold
# up the others. Notifications come last; once allowed, one is shown.
ASK_EVERYTHING = r"""
function sinirli(soru) {
  return Promise.race([Promise.resolve().then(soru),
                       new Promise(function (bitti) { setTimeout(function () { bitti("cevapsiz"); }, 5000); })]);
}
async function sor(ad, soru) {
  var sonuc;
  try { sonuc = String(await sinirli(soru)); } catch (e) { sonuc = "hata:" + (e && e.name); }
  rapor({olay: "izin", ad: ad, sonuc: sonuc});
}
var medya = navigator.mediaDevices || {};
// Each round starts with a click, since the engine lets some questions
// through only with the user's gesture: first every other kind, then
// notifications.
var tur = 0;
document.addEventListener("click", function () {
  tur += 1;
  if (tur === 1) digerleri(); else if (tur === 2) bildirim();
});
rapor({olay: "izinler-hazir"});
async function digerleri() {
  await sor("konum", function () { return new Promise(function (izin, ret) {
    navigator.geolocation.getCurrentPosition(function () { izin("izin"); },
                                             function (e) { izin("ret:" + e.code); });
  }); });
  await sor("kamera", function () { return medya.getUserMedia({video: true}).then(function () { return "izin"; }); });
  await sor("mikrofon", function () { return medya.getUserMedia({audio: true}).then(function () { return "izin"; }); });
  await sor("ekran", function () { return medya.getDisplayMedia({video: true}).then(function () { return "izin"; }); });
  await sor("aygitlar", function () { return medya.enumerateDevices().then(function (d) {
    return d.filter(function (x) { return x.label; }).length + " etiketli"; }); });
  await sor("imlec", function () { return new Promise(function (bitti) {
    document.addEventListener("pointerlockchange", function () { bitti("kilitli"); }, {once: true});
    document.addEventListener("pointerlockerror", function () { bitti("ret"); }, {once: true});
    var istek = document.body.requestPointerLock();
    if (istek && istek.catch) istek.catch(function (e) { bitti("hata:" + e.name); });
  }); });
  await sor("anahtar", function () { return navigator.requestMediaKeySystemAccess("org.w3.clearkey", [{
    initDataTypes: ["cenc"], videoCapabilities: [{contentType: 'video/mp4; codecs="avc1.42E01E"'}]}])
    .then(function () { return "izin"; }); });
  await sor("pano", function () { return navigator.clipboard.readText().then(function () { return "okundu"; }); });
  await sor("depolama", function () { return document.requestStorageAccess().then(function () { return "izin"; }); });
}
async function bildirim() {
  rapor({olay: "bildirim-soruluyor", durum: Notification.permission});
  var cevap = await Notification.requestPermission();
  rapor({olay: "izin", ad: "bildirim", sonuc: cevap});
  if (cevap === "granted") {
    var bildirim = new Notification("Sipariş geldi", {body: "12 numaralı sipariş hazır"});
    bildirim.onshow = function () { rapor({olay: "bildirim-gosterildi"}); };
    bildirim.onclick = function () { rapor({olay: "bildirime-tiklandi"}); };
  }
}
"""

# A frame asks for notifications at the first click inside it, with the same
# time limit as above, so that a question left open shows as "cevapsiz".
FRAME_ASKS = r"""
document.addEventListener("click", async function () {
  var sonuc;
  try {
    sonuc = String(await Promise.race([Notification.requestPermission(), new Promise(function (bitti) {
      setTimeout(function () { bitti("cevapsiz"); }, 5000); })]));
  } catch (e) { sonuc = "hata:" + (e && e.name); }
  rapor({olay: "izin", ad: "bildirim", sonuc: sonuc, durum: Notification.permission});
}, {once: true});
rapor({olay: "cerceve-hazir", durum: Notification.permission});
"""

GRANTED = ("izin", "kilitli", "okundu")
# A top-level document always has its own storage: the engine answers a
# request for it at once, without asking the shell, and grants nothing new.
ALREADY_HELD = {"depolama"}
OTHER_KINDS = ("konum", "kamera", "mikrofon", "ekran", "aygitlar", "imlec", "anahtar", "pano",
               "depolama")


class PermissionTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<p>Panel</p>", ASK_EVERYTHING)
        self.answers = self.home.data / "com.morvayazilim.pirsel" / "bildirim-izinleri.json"

    def start_notification_service(self):
        self.start_session_bus()
        record = self.home.root / "bildirimler.jsonl"
        record.touch()
        control = self.home.root / "bildirim-denetimi"
        os.mkfifo(control)
        service = self.start_program("/usr/bin/python3", SERVICE, record, control,
                                     name="notification-service")
        service.wait_for_output("hazir")
        return record, control

    def notifications(self, record):
        return [json.loads(line) for line in record.read_text(encoding="utf-8").splitlines()]

    def refused_without_question(self, pirsel, window, panel=None, after=0):
        """Starts the first round with a click once the page is ready and
        checks that every kind but notifications was refused without a
        dialog."""
        panel = panel or self.panel
        panel.wait_for_report({"olay": "izinler-hazir"}, after=after, timeout=60)
        window.click(300, 300)
        done = {}
        for kind in OTHER_KINDS:
            done[kind] = panel.wait_for_report({"olay": "izin", "ad": kind}, after=after,
                                               timeout=60).get("sonuc")
        for kind, outcome in done.items():
            if kind not in ALREADY_HELD:
                self.assertNotIn(outcome, GRANTED, kind)
        self.assertEqual(len(pirsel.windows()), 1, "no dialog for the other kinds")
        print("outcomes:", done, flush=True)
        print("refused by the shell:",
              [r.text for r in pirsel.log_records("info", "izin isteği reddedildi")], flush=True)

    @staticmethod
    def ask_notifications(window):
        """The second round: the page asks for notifications."""
        window.click(300, 300)

    def dialog_of(self, pirsel, main):
        def other_window():
            windows = [w for w in pirsel.windows() if w.id != main.id]
            return windows[0] if windows else None
        return self.wait_until(other_window, 30, "the notification question")

    def test_panel_asks_once_and_an_allowed_notification_reaches_the_desktop(self):
        record, control = self.start_notification_service()
        pirsel = self.start_pirsel()
        main = pirsel.wait_for_window()
        self.refused_without_question(pirsel, main)
        self.ask_notifications(main)
        # Every kind the shell was asked for but notifications was refused
        # by it, and at least the location was asked.
        self.assertTrue(pirsel.log_records("info", "izin isteği reddedildi: konum"))
        pirsel.assert_no_log("info", "izin isteği reddedildi: bildirim")

        dialog = self.dialog_of(pirsel, main)
        self.assertEqual(dialog.title(), "Pirsel")
        self.screenshot("bildirim-sorusu")
        # The safe answer has the focus; the one before it allows.
        dialog.key("shift+Tab", "Return")
        self.assertEqual(
            self.panel.wait_for_report({"olay": "izin", "ad": "bildirim"}).get("sonuc"), "granted")
        self.wait_until(lambda: self.notifications(record), 30, "a notification on the bus")
        shown = self.notifications(record)[0]
        print("notification as the engine sent it:", shown, flush=True)
        self.assertEqual(shown["summary"], "Sipariş geldi")
        self.assertEqual(shown["body"], "12 numaralı sipariş hazır")
        self.assertEqual(shown["app_name"], "Pirsel")
        self.assertEqual(shown["hints"].get("desktop-entry"), "com.morvayazilim.pirsel")
        self.assertEqual(json.loads(self.answers.read_text(encoding="utf-8")),
                         {"bildirimler": {self.panel.origin: True}})
        self.assertEqual(len(pirsel.windows()), 1)

        # A click on the notification brings the window back to the front.
        main.minimize()
        main.wait_for_state("hidden")
        with open(control, "w", encoding="utf-8") as pipe:
            pipe.write(f"klik {shown['id']}\n")
        self.panel.wait_for_report({"olay": "bildirime-tiklandi"})
        main.wait_for_state("hidden", present=False)
        main.close()
        self.assertEqual(pirsel.wait_for_exit(), 0)

        # A second run asks nothing and shows notifications at once.
        seen = len(self.panel.reports)
        again = self.start_pirsel()
        again_window = again.wait_for_window()
        self.refused_without_question(again, again_window, after=seen)
        self.ask_notifications(again_window)
        self.assertEqual(self.panel.wait_for_report(
            {"olay": "izin", "ad": "bildirim"}, after=seen).get("sonuc"), "granted")
        self.wait_until(lambda: len(self.notifications(record)) == 2, 30, "a second notification")
        self.assertEqual(len(again.windows()), 1)

    def test_escape_refuses_and_the_refusal_is_remembered(self):
        pirsel = self.start_pirsel()
        main = pirsel.wait_for_window()
        self.refused_without_question(pirsel, main)
        self.ask_notifications(main)
        self.dialog_of(pirsel, main).key("Escape")
        self.assertEqual(
            self.panel.wait_for_report({"olay": "izin", "ad": "bildirim"}).get("sonuc"), "denied")
        self.assertEqual(json.loads(self.answers.read_text(encoding="utf-8")),
                         {"bildirimler": {self.panel.origin: False}})
        main.close()
        pirsel.wait_for_exit()

        seen = len(self.panel.reports)
        again = self.start_pirsel()
        again_window = again.wait_for_window()
        self.panel.wait_for_report({"olay": "izinler-hazir"}, after=seen, timeout=60)
        again_window.click(300, 300)
        self.ask_notifications(again_window)
        self.assertEqual(self.panel.wait_for_report(
            {"olay": "izin", "ad": "bildirim"}, after=seen, timeout=60).get("sonuc"), "denied")
        self.assertEqual(len(again.windows()), 1)

    def test_another_origin_cannot_ask(self):
        # The panel's host on another port is another origin; the window
        # keeps it, but it may not ask for notifications.
        other = self.env.add_panel(self.env.panel_host, port=8443)
        self.addCleanup(self.env.remove_panel, other)
        other.add_page("/izinler", "Başka köken", "", ASK_EVERYTHING)
        self.panel.add_page("/", "İşletme Yönetim Paneli", "",
                            f"location.replace({other.url('/izinler')!r});")
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.refused_without_question(pirsel, window, panel=other)
        self.ask_notifications(window)
        self.assertEqual(
            other.wait_for_report({"olay": "izin", "ad": "bildirim"}).get("sonuc"), "denied")
        self.assertEqual(len(pirsel.windows()), 1)
        pirsel.wait_for_log("info", f"izin isteği reddedildi: bildirim, {other.origin}")
        self.assertFalse(self.answers.exists())

    def test_a_frame_of_another_origin_in_the_panel_cannot_ask(self):
        # The engine's request does not say which frame asks, while the
        # view's address is the panel's: a frame of another origin must not
        # be taken for the panel. The engine refuses such a frame itself
        # and never asks the shell (the frame reads "denied" while its
        # permission stays "default"); whichever refuses, no question may
        # open and nothing may be granted.
        other = self.env.add_panel(self.env.panel_host, port=8443)
        self.addCleanup(self.env.remove_panel, other)
        other.add_page("/cerceve", "Başka köken", "<p>Çerçeve</p>", FRAME_ASKS)
        self.panel.add_page("/", "İşletme Yönetim Paneli",
                            f'<iframe src="{other.url("/cerceve")}" style="position: fixed; '
                            'inset: 0; width: 100%; height: 100%; border: 0"></iframe>')
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        ready = other.wait_for_report({"olay": "cerceve-hazir"}, timeout=60)
        window.click(300, 300)
        asked = other.wait_for_report({"olay": "izin", "ad": "bildirim"}, timeout=60)
        print("the frame before and after asking:", ready.get("durum"), asked.get("sonuc"),
              asked.get("durum"), flush=True)
        print("refused by the shell:",
              [r.text for r in pirsel.log_records("info", "izin isteği reddedildi")], flush=True)
        self.assertNotIn(asked.get("sonuc"), ("granted", "cevapsiz"))
        self.assertEqual(len(pirsel.windows()), 1, "no question for the frame")
        self.assertFalse(self.answers.exists())
        pirsel.assert_no_log("info", "bildirim izni")


if __name__ == "__main__":
    import harness
    harness.main()
