"""Self-update of the installed Debian package: the program a package put
into a throw-away copy of the system is offered a newer package by the test
panel, shows the transfer in its progress window, checks the package's
signature and control fields, installs it through pkexec (a recording
stand-in that runs the command it is given) and starts the new program,
whose panel page reports the new version. A validly signed older package
offered under the newer number is refused before anything is installed.

Needs the packages tools/test builds: PIRSEL_E2E_PACKAGE (the program's own
version), PIRSEL_E2E_NEWER_PACKAGE (9.9.9) and PIRSEL_E2E_OLDER_PACKAGE
(0.1.0), all built as Debian packages (bundle type "deb")."""

import json
import os
import re
import signal
import subprocess
import threading
from pathlib import Path
from urllib.parse import urlsplit

from harness import PirselTestCase
from test_update import dripping, progress_percents, sign

OFFERED = "9.9.9"
PACKAGE_PATH = "/masaustu/paketler/pirsel_9.9.9_amd64.deb"
PROGRESS_TITLE = "Pirsel güncelleniyor"
INSTALL_FAILED_TEXT = ("Güncelleme indirilemedi ya da kurulamadı. Daha sonra yeniden "
                       "deneyin.\\n\\n")

# The panel home reports the desktop marker's version on every load.
VERSION_REPORT = r"""
rapor({ olay: "surum", surum: (window.__MORVA_PIRSEL_MASAUSTU__ || {}).surum || null });
"""

# Records its arguments, one a line, and a copy of the package it is given
# (the last argument), then runs them as the command, as pkexec runs its
# command once the user is authorised.
PKEXEC_STAND_IN = """#!/bin/sh
for package; do :; done
cp "$package" "{record}.deb"
printf '%s\\n' "$@" > "{record}.part" && mv "{record}.part" "{record}"
exec "$@"
"""


def package_field(package, field):
    return subprocess.run(["dpkg-deb", "--field", str(package), field], check=True,
                          capture_output=True, text=True).stdout.strip()


def stop_process(pid):
    """Ends a program the test started indirectly, if it still runs."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


def given_package(variable):
    path = os.environ.get(variable)
    return Path(path) if path and Path(path).is_file() else None


class DebianUpdateTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        self.installed_package = self.package_or_skip()
        self.newer = given_package("PIRSEL_E2E_NEWER_PACKAGE")
        self.older = given_package("PIRSEL_E2E_OLDER_PACKAGE")
        if self.newer is None or self.older is None:
            self.skipTest("no update packages were given (PIRSEL_E2E_NEWER_PACKAGE, "
                          "PIRSEL_E2E_OLDER_PACKAGE; tools/test builds them)")
        self.assertEqual(package_field(self.newer, "Version"), OFFERED)
        self.current = package_field(self.installed_package, "Version")
        endpoint = urlsplit(self.env.update_endpoint)
        self.endpoint_path = endpoint.path
        self.server = (self.panel if endpoint.hostname == self.env.panel_host
                       else self.env.add_panel(endpoint.hostname))
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<h1>Panel</h1>", VERSION_REPORT)

        self.system = self.throwaway_system()
        # The program the update starts is no child of the harness: whatever
        # still runs inside the system when the test ends is stopped first.
        self.addCleanup(self.stop_programs_inside)
        self.system.install(self.installed_package)
        self.temp = self.home.path / "tmp"
        self.temp.mkdir()
        self.pkexec_record = self.home.path / "pkexec-arguments"
        stand_in = self.home.path / "pkexec"
        stand_in.write_text(PKEXEC_STAND_IN.format(record=self.pkexec_record))
        stand_in.chmod(0o755)
        self.system.bind(stand_in, "/usr/bin/pkexec")

    def stop_programs_inside(self):
        root = os.path.realpath(self.system.root)
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                inside = os.path.realpath(entry / "root") == root
            except OSError:
                continue
            if inside:
                stop_process(int(entry.name))

    def program_window(self, other_than):
        """A visible window of a process other than `other_than`, with that
        process's id, or None."""
        for window in self.screen.windows():
            found = re.search(r"= (\d+)", window._prop("_NET_WM_PID"))
            if found and int(found.group(1)) != other_than:
                return window, int(found.group(1))
        return None

    def installed_version(self):
        return self.system.run("dpkg-query", "--show", "--showformat=${Version}",
                               "pirsel").stdout.strip()

    def serve_offer(self, package):
        """Offers `package` as 9.9.9 under the Debian build's key, beside a
        Windows installer under the generic key that a Debian build must not
        pick; the package drips so the window has a transfer to follow."""
        data = package.read_bytes()
        gate = threading.Event()
        self.addCleanup(gate.set)
        manifest = {
            "version": OFFERED,
            "pub_date": "2026-12-16T10:00:00Z",
            "platforms": {
                "linux-x86_64-deb": {"url": self.server.url(PACKAGE_PATH), "signature": sign(data)},
                "linux-x86_64": {"url": self.server.url("/yanlis.exe"), "signature": sign(b"MZ")},
            },
        }
        self.server.add_route(self.endpoint_path, json.dumps(manifest),
                              content_type="application/json")
        self.server.add_handler(PACKAGE_PATH, dripping(data, pieces=8, gate=gate))

    def start_installed(self):
        pirsel = self.start_installed_pirsel(self.system, env={"TMPDIR": str(self.temp)})
        pirsel.wait_for_window()
        reported = self.panel.wait_for_report({"olay": "surum"})
        self.assertEqual(reported.get("surum"), self.current)
        return pirsel

    def accept_offer(self, pirsel):
        offer = pirsel.wait_for_log("debug", f"ileti kutusu: Yeni sürüm var | Pirsel {OFFERED} hazır. "
                                    f"Bu bilgisayarda {self.current} kurulu.")
        dialog = self.screen.wait_for_window(name="^Yeni s")
        # "Sonra" has the focus; "Güncelle" is the button before it.
        dialog.key("shift+Tab", "space")
        answered = pirsel.wait_for_log("debug", "ileti kutusu yanıtı: Yeni sürüm var | 0",
                                       after=offer.index)
        self.assertFalse(self.server.requests and any(
            r.path == "/yanlis.exe" for r in self.server.requests))
        return answered

    def written_package(self):
        folders = sorted(self.temp.glob("Pirsel-9.9.9-updater-*"))
        self.assertEqual(len(folders), 1, folders)
        self.assertRegex(folders[0].name, r"^Pirsel-9\.9\.9-updater-[A-Za-z0-9]{6}$")
        return folders[0] / "pirsel_9.9.9_amd64.deb"

    def test_newer_package_is_installed_through_pkexec_and_the_new_program_starts(self):
        self.serve_offer(self.newer)
        pirsel = self.start_installed()
        answered = self.accept_offer(pirsel)
        opened = pirsel.wait_for_log(
            "debug", f"ilerleme penceresi: {PROGRESS_TITLE} | Sürüm 9.9.9 indiriliyor…",
            after=answered.index + 1)
        self.screen.wait_for_window(name="^Pirsel g[^ ]*ncelleniyor$")
        verifying = pirsel.wait_for_log("debug", f"ilerleme penceresi: {PROGRESS_TITLE} | "
                                        "Doğrulanıyor…", after=opened.index + 1)
        fields = pirsel.wait_for_log("debug", "paket bilgileri: pirsel 9.9.9",
                                     after=verifying.index + 1)
        package = self.written_package()
        executing = pirsel.wait_for_log(
            "debug", f"Executing updater pkexec with parameters: apt-get install --yes {package}",
            after=fields.index + 1)

        # The old program ends with 0 once the package is in; the new one
        # shows the panel, whose desktop marker has the new version.
        self.assertEqual(pirsel.wait_for_exit(timeout=180), 0)
        reported = self.panel.wait_for_report({"olay": "surum", "surum": OFFERED}, timeout=120)
        self.assertEqual(reported.get("surum"), OFFERED)
        self.assertEqual(self.pkexec_record.read_text().splitlines(),
                         ["apt-get", "install", "--yes", str(package)])
        self.assertEqual(Path(f"{self.pkexec_record}.deb").read_bytes(), self.newer.read_bytes())
        self.assertEqual(self.installed_version(), OFFERED)
        # Installed, the package is of no more use: its folder is gone.
        self.assertEqual(list(self.temp.glob("Pirsel-*-updater-*")), [])

        percents = progress_percents(pirsel, after=opened.index)
        self.assertEqual(percents, sorted(percents), percents)
        self.assertEqual(percents[-1], 100, percents)
        self.assertEqual(percents[0], 0, percents)
        self.assertGreaterEqual(len(set(percents)), 4, percents)
        self.assertLess(opened.index, executing.index)

        # The new program is no child of the harness: close its window and
        # see it end.
        window, pid = self.wait_until(lambda: self.program_window(other_than=pirsel.pid), None,
                                      "the new program's window")
        window.close()
        self.wait_until(lambda: not Path(f"/proc/{pid}").exists(), None,
                        "the new program to end")

    def test_older_package_offered_as_newer_is_refused_and_nothing_is_installed(self):
        self.assertEqual(package_field(self.older, "Version"), "0.1.0")
        self.serve_offer(self.older)
        pirsel = self.start_installed()
        answered = self.accept_offer(pirsel)
        closed = pirsel.wait_for_log("debug", "ilerleme penceresi kapandı",
                                     after=answered.index + 1)
        pirsel.wait_for_log("debug", "ileti kutusu: Güncelleme kurulamadı | " + INSTALL_FAILED_TEXT
                            + "Paket bu sürüm için değil: pirsel 0.1.0.", after=closed.index + 1)
        self.screen.wait_for_window(name="^G[^ ]*ncelleme kurulamad")
        pirsel.assert_no_log("debug", "Executing updater pkexec")
        self.assertFalse(self.pkexec_record.exists())
        self.assertEqual(self.installed_version(), self.current)
        # The refused package does not stay in the temporary folder.
        self.assertEqual(list(self.temp.glob("Pirsel-*-updater-*")), [])
        self.assertTrue(pirsel.running())


if __name__ == "__main__":
    import harness
    harness.main()
