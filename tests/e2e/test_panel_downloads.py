"""Downloads from panel pages: where the files land and what the page says."""

import socket
import ssl
import subprocess
import threading
import urllib.parse

from harness import PirselTestCase
from panel_support import ELEMENT_PROBE, FAILURE, SUCCESS, link_rows, loaded_script, row_point

BROKEN_PORT = 8444
FAILED = "İndirme tamamlanamadı. Yeniden deneyin."
# The longest file name the Downloads folder's file system (ext4, tmpfs) takes.
NAME_LIMIT = 255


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
        # A thread blocked in accept() keeps the listening socket, and so its
        # port, alive after a bare close(); shutting it down wakes the thread.
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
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

    def mount_tmpfs(self, folder, options):
        """A small file system of its own over `folder`, for this test only
        (the test runs in a private mount namespace)."""
        subprocess.run(["mount", "-t", "tmpfs", "-o", options, "pirsel-indirilenler", folder],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", folder], check=True)

    def assert_fails_and_forgets(self, pirsel, window, url):
        """Downloads row 0 and expects the failure notice, nothing left in the
        Downloads folder and no download still waiting for its end."""
        shown = self.download(window, 0, FAILED)
        self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (FAILURE, True))
        pirsel.wait_for_log("debug", f"download of {self.panel_url(url)} failed")
        pirsel.wait_for_log("debug", "bekleyen indirme sayısı: 0")
        pirsel.assert_no_log("debug", "bekleyen indirme sayısı: 1")
        if self.home.downloads.is_dir():
            self.assertEqual(list(self.home.downloads.iterdir()), [])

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

    def test_a_name_too_long_for_the_file_system_is_shortened_before_its_extension(self):
        name = ("Şube aylık satış raporu " * 13)[:292] + ".xlsx"
        self.assertGreater(len(name.encode()), 300)
        self.add_file("/dosya/uzun", name, b"uzun")
        pirsel, window = self.open_page(["/dosya/uzun"])
        after = len(self.panel.reports)
        window.click(*row_point(window, 0))
        shown = self.panel.wait_for_report(
            lambda r: r.get("olay") == "oge" and "İndirildi" in (r.get("metin") or ""), after=after)
        [saved_file] = list(self.home.downloads.iterdir())
        # The name is valid UTF-8 (a cut inside a letter would not decode),
        # fits the file system with room for the engine's working name
        # beside it, and keeps its extension.
        encoded = saved_file.name.encode("utf-8")
        self.assertLessEqual(len(encoded), NAME_LIMIT)
        self.assertGreater(len(encoded), NAME_LIMIT - 16)
        self.assertTrue(saved_file.name.endswith(".xlsx"), saved_file.name)
        self.assertTrue(name.startswith(saved_file.name[:-len(".xlsx")]), saved_file.name)
        self.assertEqual(saved_file.read_bytes(), b"uzun")
        self.assertEqual(shown.get("metin"), saved(saved_file.name))
        self.assertEqual((shown.get("arkaplan"), shown.get("gorunur")), (SUCCESS, True))
        pirsel.wait_for_log("debug", "bekleyen indirme sayısı: 0")

    def test_a_read_only_downloads_folder_gives_the_failure_notice(self):
        self.mount_tmpfs(self.home.downloads, "ro,size=64k")
        self.add_file("/dosya/rapor", "Rapor 2024.xlsx", b"rapor")
        pirsel, window = self.open_page(["/dosya/rapor"])
        self.assert_fails_and_forgets(pirsel, window, "/dosya/rapor")
        pirsel.wait_for_log("warning", "Read-only file system")

    def test_a_full_disk_gives_the_failure_notice_and_leaves_no_partial_file(self):
        self.mount_tmpfs(self.home.downloads, "size=64k")
        self.add_file("/dosya/buyuk", "Büyük yedek.zip", b"y" * (1024 * 1024))
        pirsel, window = self.open_page(["/dosya/buyuk"])
        self.assert_fails_and_forgets(pirsel, window, "/dosya/buyuk")

    def test_a_downloads_folder_that_cannot_be_made_gives_the_failure_notice(self):
        # A file stands where the folder should be.
        self.home.downloads.rmdir()
        self.home.downloads.write_bytes(b"")
        self.add_file("/dosya/rapor", "Rapor 2024.xlsx", b"rapor")
        pirsel, window = self.open_page(["/dosya/rapor"])
        self.assert_fails_and_forgets(pirsel, window, "/dosya/rapor")
        self.assertEqual(self.home.downloads.read_bytes(), b"")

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
        # The part that arrived is not left behind.
        self.assertEqual(list(self.home.downloads.iterdir()), [])


    def test_closing_the_window_during_a_download_leaves_no_partial_file(self):
        server = _BrokenDownloadServer(self.env.authority, self.env.panel_host)
        self.addCleanup(server.close)
        pirsel, window = self.open_page(
            [f"https://{self.env.panel_host}:{BROKEN_PORT}/kesik"])
        window.click(*row_point(window, 0))
        self.wait_until(lambda: any(self.home.downloads.iterdir()), message="a download file")
        window.close()
        self.assertEqual(pirsel.wait_for_exit(), 0)
        self.assertEqual(list(self.home.downloads.iterdir()), [])


if __name__ == "__main__":
    import harness
    harness.main()
