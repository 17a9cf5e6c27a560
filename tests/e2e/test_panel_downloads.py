"""Downloads from panel pages: where the files land and what the page says."""

import socket
import ssl
import threading
import urllib.parse

from harness import PirselTestCase
from panel_support import ELEMENT_PROBE, FAILURE, SUCCESS, link_rows, loaded_script, row_point

BROKEN_PORT = 8444


def saved(name):
    return f"İndirildi: {name} · İndirilenler klasörüne kaydedildi"


class _BrokenDownloadServer:
    """Answers every request with the start of an attachment that promises
    more than it sends, and closes the connection when told to."""

    def __init__(self, authority, host):
        cert, key = authority.issue([host, "127.0.0.1"])
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.context.set_alpn_protocols(["http/1.1"])
        self.listener = socket.create_server(("127.0.0.1", BROKEN_PORT))
        self.break_off = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            # The engine may open connections it never uses: each gets its own
            # thread so that none holds up the request.
            threading.Thread(target=self._answer, args=(raw,), daemon=True).start()

    def _answer(self, raw):
        raw.settimeout(60)
        try:
            with self.context.wrap_socket(raw, server_side=True) as connection:
                request = b""
                while b"\r\n\r\n" not in request:
                    chunk = connection.recv(65536)
                    if not chunk:
                        return
                    request += chunk
                connection.sendall(
                    b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                    b"Content-Disposition: attachment; filename=\"kesik.xlsx\"\r\n"
                    b"Content-Length: 1000000\r\n\r\n" + b"x" * 4096)
                self.break_off.wait(60)
        except (OSError, ssl.SSLError):
            pass

    def close(self):
        self.break_off.set()
        self.listener.close()


class DownloadTest(PirselTestCase):
    def add_file(self, path, name, body):
        self.panel.add_route(path, body, content_type="application/octet-stream", headers={
            "Content-Disposition": "attachment; filename*=UTF-8''" + urllib.parse.quote(name)})

    def open_page(self, links):
        self.panel.add_page("/", "İndirmeler", link_rows(links),
                            ELEMENT_PROBE + loaded_script("indir"))
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "hazir", "ad": "indir"})
        return pirsel, window

    def download(self, window, row, message):
        after = len(self.panel.reports)
        window.click(*row_point(window, row))
        return self.panel.wait_for_report({"olay": "oge", "metin": message}, after=after)

    def test_saved_files_are_named_to_the_page(self):
        self.add_file("/dosya/rapor", "Rapor 2024.xlsx", b"rapor")
        # The engine turns the quote and the backslash of a suggested name
        # into underscores; the page is told the name the file got.
        self.add_file("/dosya/ozel", 'Ay "Ocak" \\ Şube ğüşıöç.txt', b"ozel")
        _pirsel, window = self.open_page(["/dosya/rapor", "/dosya/ozel"])
        shown = self.download(window, 0, saved("Rapor 2024.xlsx"))
        self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (SUCCESS, True))
        self.assertEqual((self.home.downloads / "Rapor 2024.xlsx").read_bytes(), b"rapor")

        after = len(self.panel.reports)
        window.click(*row_point(window, 1))
        shown = self.panel.wait_for_report(
            lambda r: r.get("olay") == "oge" and "Şube" in (r.get("metin") or ""), after=after)
        [special] = [p for p in self.home.downloads.iterdir() if p.name != "Rapor 2024.xlsx"]
        self.assertIn("Şube ğüşıöç.txt", special.name)
        self.assertEqual(special.read_bytes(), b"ozel")
        self.assertEqual(shown.get("metin"), saved(special.name))

    def test_the_same_file_twice_leaves_every_file(self):
        user_file = self.home.downloads / "Rapor 2024.xlsx"
        user_file.write_bytes(b"kullanicinin kendi dosyasi")
        self.add_file("/dosya/rapor", "Rapor 2024.xlsx", b"panelden")
        _pirsel, window = self.open_page(["/dosya/rapor"])
        self.download(window, 0, saved("Rapor 2024 (1).xlsx"))
        self.download(window, 0, saved("Rapor 2024 (2).xlsx"))
        self.assertEqual(user_file.read_bytes(), b"kullanicinin kendi dosyasi")
        self.assertEqual(sorted(p.name for p in self.home.downloads.iterdir()),
                         ["Rapor 2024 (1).xlsx", "Rapor 2024 (2).xlsx", "Rapor 2024.xlsx"])
        for copy in ("Rapor 2024 (1).xlsx", "Rapor 2024 (2).xlsx"):
            self.assertEqual((self.home.downloads / copy).read_bytes(), b"panelden")

    def test_a_broken_off_download_is_reported_as_failed(self):
        server = _BrokenDownloadServer(self.env.authority, self.env.panel_host)
        self.addCleanup(server.close)
        _pirsel, window = self.open_page(
            [f"https://{self.env.panel_host}:{BROKEN_PORT}/kesik"])
        after = len(self.panel.reports)
        window.click(*row_point(window, 0))
        # The connection breaks once the download has its file.
        self.wait_until(lambda: any(self.home.downloads.iterdir()), message="a download file")
        server.break_off.set()
        shown = self.panel.wait_for_report(
            {"olay": "oge", "metin": "İndirme tamamlanamadı. Yeniden deneyin."}, after=after)
        self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (FAILURE, True))


if __name__ == "__main__":
    import harness
    harness.main()
