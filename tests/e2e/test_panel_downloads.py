"""Downloads from panel pages: where the files land and what the page says."""

import socket
import ssl
import threading
import urllib.parse

from harness import PirselTestCase
from panel_support import ELEMENT_PROBE, link_rows, loaded_script, row_point

SUCCESS = "rgb(20, 33, 61)"
FAILURE = "rgb(192, 57, 43)"
BROKEN_PORT = 8444


def saved(name):
    return f"İndirildi: {name} · İndirilenler klasörüne kaydedildi"


class _BrokenDownloadServer:
    """Answers every request with the start of an attachment that promises
    more than it sends, then closes the connection."""

    def __init__(self, authority, host):
        cert, key = authority.issue([host, "127.0.0.1"])
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.context.set_alpn_protocols(["http/1.1"])
        self.listener = socket.create_server(("127.0.0.1", BROKEN_PORT))
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                raw, _ = self.listener.accept()
            except OSError:
                return
            try:
                with self.context.wrap_socket(raw, server_side=True) as connection:
                    connection.recv(65536)
                    connection.sendall(
                        b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        b"Content-Disposition: attachment; filename=\"kesik.xlsx\"\r\n"
                        b"Content-Length: 1000000\r\n\r\n" + b"x" * 4096)
            except (OSError, ssl.SSLError):
                pass

    def close(self):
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
        names = ["Rapor 2024.xlsx", 'Ay "Ocak" \\ Şube ğüşıöç.txt']
        for index, name in enumerate(names):
            self.add_file(f"/dosya/{index}", name, f"içerik {index}".encode())
        _pirsel, window = self.open_page([f"/dosya/{index}" for index in range(len(names))])
        for index, name in enumerate(names):
            with self.subTest(name=name):
                shown = self.download(window, index, saved(name))
                self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (SUCCESS, True))
                self.assertEqual((self.home.downloads / name).read_bytes(),
                                 f"içerik {index}".encode())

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
        shown = self.download(window, 0, "İndirme tamamlanamadı. Yeniden deneyin.")
        self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (FAILURE, True))


if __name__ == "__main__":
    import harness
    harness.main()
