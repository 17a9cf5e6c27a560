"""The program an update installed starts only once the old one has let go
of its web data: with the old process's web and network processes still
running, two engines would write the same cookie and storage files. When the
new program cannot be started, the user is told that the update is in and
that Pirsel only needs starting again; no failed update is reported.

Runs the Debian update in a throw-away copy of the system, like
test_deb_update, with a stand-in for pkexec that runs the command it is given
and then puts a recording wrapper in front of the installed program. Needs
PIRSEL_E2E_PACKAGE and PIRSEL_E2E_NEWER_PACKAGE (9.9.9), which tools/test
builds."""

import json
import os
import re
from pathlib import Path
from urllib.parse import urlsplit

from harness import PirselTestCase
from test_deb_update import given_package, package_field, stop_process
from test_update import ACCEPT_KEYS, sign

OFFERED = "9.9.9"
PACKAGE_PATH = "/masaustu/paketler/pirsel_9.9.9.deb"
VERSION_REPORT = r"""
rapor({ olay: "surum", surum: (window.__MORVA_PIRSEL_MASAUSTU__ || {}).surum || null });
"""

# Runs the command as pkexec would, then moves the installed program aside
# and puts in its place a wrapper that, when the old program starts it,
# writes down which of the old program's engine processes still run, then
# runs the new program.
PKEXEC_WRAPPING = """#!/bin/sh
"$@" || exit
mv /usr/bin/pirsel /usr/bin/pirsel.neu
cat > /usr/bin/pirsel <<'WRAPPER'
#!/bin/sh
old=$(cat "{old_pid}")
for stat in /proc/[0-9]*/stat; do
  read -r line < "$stat" 2>/dev/null || continue
  case "$line" in *" (WebKit"*) ;; *) continue ;; esac
  rest=${{line#*) }}
  set -- $rest
  if [ "$2" = "$old" ]; then echo "${{line%%)*}})"; fi
done > "{record}.part"
mv "{record}.part" "{record}"
exec /usr/bin/pirsel.neu "$@"
WRAPPER
chmod 755 /usr/bin/pirsel
"""

# Runs the command, then leaves an installed program that cannot be started.
PKEXEC_BREAKING = """#!/bin/sh
"$@" || exit
chmod a-x /usr/bin/pirsel
"""


class UpdateRestartTest(PirselTestCase):
    def setUp(self):
        super().setUp()
        self.installed_package = self.package_or_skip()
        self.newer = given_package("PIRSEL_E2E_NEWER_PACKAGE")
        if self.newer is None:
            self.skipTest("no update package was given (PIRSEL_E2E_NEWER_PACKAGE; tools/test "
                          "builds it)")
        self.current = package_field(self.installed_package, "Version")
        endpoint = urlsplit(self.env.update_endpoint)
        self.server = (self.panel if endpoint.hostname == self.env.panel_host
                       else self.env.add_panel(endpoint.hostname))
        data = self.newer.read_bytes()
        key = f"linux-{os.uname().machine}-deb"
        manifest = {"version": OFFERED, "pub_date": "2026-12-16T10:00:00Z",
                    "platforms": {key: {"url": self.server.url(PACKAGE_PATH),
                                        "signature": sign(data)}}}
        self.server.add_route(endpoint.path, json.dumps(manifest),
                              content_type="application/json")
        self.server.add_route(PACKAGE_PATH, data, content_type="application/octet-stream")
        self.panel.add_page("/", "İşletme Yönetim Paneli", "<h1>Panel</h1>", VERSION_REPORT)

        self.system = self.throwaway_system()
        self.addCleanup(self.stop_programs_inside)
        self.system.install(self.installed_package)
        self.old_pid = self.home.path / "old-pid"
        self.record = self.home.path / "engine-at-start"

    def stop_programs_inside(self):
        root = os.path.realpath(self.system.root)
        for entry in Path("/proc").iterdir():
            try:
                if entry.name.isdigit() and os.path.realpath(entry / "root") == root:
                    stop_process(int(entry.name))
            except OSError:
                continue

    def pkexec(self, script):
        stand_in = self.home.path / "pkexec"
        stand_in.write_text(script.format(old_pid=self.old_pid, record=self.record))
        stand_in.chmod(0o755)
        self.system.bind(stand_in, "/usr/bin/pkexec")

    def install_update(self):
        """Starts the installed program, accepts the offer and answers the
        old program once the installation has begun."""
        pirsel = self.start_installed_pirsel(self.system)
        self.old_pid.write_text(str(pirsel.pid))
        pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "surum", "surum": self.current})
        offer = pirsel.wait_for_log("debug", "ileti kutusu: Yeni sürüm var | ")
        self.screen.wait_for_window(name="^Yeni s").key(*ACCEPT_KEYS.split())
        return pirsel, pirsel.wait_for_log("debug", re.compile(r"^Executing updater \S*pkexec "),
                                           after=offer.index + 1)

    def installed_version(self):
        return self.system.run("dpkg-query", "--show", "--showformat=${Version}",
                               "pirsel").stdout.strip()

    def test_the_new_program_starts_after_the_old_engine_has_ended(self):
        self.pkexec(PKEXEC_WRAPPING)
        pirsel, executing = self.install_update()
        released = pirsel.wait_for_log("debug", "web engine released", after=executing.index + 1)
        starting = pirsel.wait_for_log("debug", "kurulan sürüm başlatılıyor: /usr/bin/pirsel",
                                       after=released.index + 1)
        self.assertEqual(pirsel.wait_for_exit(timeout=120), 0)
        self.panel.wait_for_report({"olay": "surum", "surum": OFFERED}, timeout=120)
        # When the new program started, none of the old engine's processes
        # was left.
        self.assertEqual(self.record.read_text(), "")
        self.assertLess(released.index, starting.index)
        pirsel.assert_no_log("debug", "ileti kutusu: Güncelleme kur")

    def test_a_new_program_that_cannot_start_is_an_installed_update_to_start_again(self):
        self.pkexec(PKEXEC_BREAKING)
        pirsel, executing = self.install_update()
        notice = pirsel.wait_for_log(
            "debug", "ileti kutusu: Güncelleme kuruldu | Pirsel 9.9.9 kuruldu, ancak "
            "kendiliğinden açılamadı. Pirsel'i yeniden başlatın.\\n\\n/usr/bin/pirsel: ",
            after=executing.index + 1)
        self.screen.wait_for_window(name="^G[^ ]*ncelleme kuruldu$").key("Return")
        self.assertEqual(pirsel.wait_for_exit(timeout=60), 0)
        self.assertEqual(self.installed_version(), OFFERED)
        pirsel.assert_no_log("debug", "ileti kutusu: Güncelleme kurulamadı")
        self.assertLess(pirsel.log_records("debug", "web engine released")[0].index, notice.index)


if __name__ == "__main__":
    import harness
    harness.main()
