"""The Debian package: installed into a throw-away copy of the system, the
program starts from its menu entry's command and shows the panel in a
window that belongs to that entry; removed, it leaves none of its files.
And the identity the window shows from a build tree."""

import configparser
import os
import subprocess
from pathlib import Path

from harness import PirselTestCase

APP_ID = "com.morvayazilim.pirsel"
DESKTOP_ENTRY = f"/usr/share/applications/{APP_ID}.desktop"
SOURCE_DESKTOP_ENTRY = (Path(__file__).resolve().parents[2] / "packaging" / "linux"
                        / f"{APP_ID}.desktop")

# The hicolor sizes the package installs; a window icon from the theme holds
# several of them, the embedded one of a build tree only its own size.
THEME_ICON_SIZES = {(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)}


def desktop_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]


def package_version(package):
    return subprocess.run(["dpkg-deb", "--field", str(package), "Version"], check=True,
                          capture_output=True, text=True).stdout.strip()


class InstallRunRemoveTest(PirselTestCase):
    def test_installed_program_shows_the_panel_and_removal_leaves_nothing(self):
        package = self.package_or_skip()
        system = self.throwaway_system()
        system.install(package)
        self.assertEqual(system.package_status("pirsel"), "install ok installed")
        files = system.package_files("pirsel")
        for path in ("/usr/bin/pirsel", DESKTOP_ENTRY, f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
                     "/usr/share/doc/pirsel/copyright",
                     f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
                     *(f"/usr/share/icons/hicolor/{w}x{h}/apps/{APP_ID}.png"
                       for w, h in THEME_ICON_SIZES)):
            self.assertIn(path, files)
            self.assertTrue(system.exists(path), path)

        entry = desktop_entry(system.path(DESKTOP_ENTRY))
        self.assertEqual(entry["Exec"], "pirsel")
        pirsel = self.start_installed_pirsel(system)
        window = pirsel.wait_for_window()
        report = self.panel.wait_for_report({"olay": "yuklendi"})
        self.assertEqual(report.get("url"), self.panel_url("/"))
        self.assertEqual(report.get("masaustu")["surum"], package_version(package))
        self.assertEqual(window.wm_class(), (entry["StartupWMClass"],) * 2)
        # The theme's images of the application icon, as many as fit in one
        # X request (GTK drops the rest), where a build tree has only one.
        theme_icons = set(window.wait_for(lambda w: w.icon_sizes()))
        self.assertLessEqual(theme_icons, THEME_ICON_SIZES)
        self.assertTrue({(16, 16), (128, 128)} <= theme_icons, theme_icons)
        self.screenshot("installed-panel")
        window.close()
        self.assertEqual(pirsel.wait_for_exit(), 0)
        user_data = self.home.data / APP_ID
        self.assertTrue(user_data.is_dir())

        system.remove("pirsel")
        self.assertIn(system.package_status("pirsel"), (None, "unknown ok not-installed"))
        # A folder the real system has too is shared with other packages.
        left = [p for p in files if system.exists(p) and not os.path.isdir(p)]
        self.assertEqual(left, [])
        written = [p for p in system.changed_paths() if "pirsel" in p and system.exists(p)]
        self.assertEqual(written, [])
        # What users keep: their session and page data under the XDG folders.
        self.assertTrue(user_data.is_dir())


class DesktopIdentityTest(PirselTestCase):
    def test_build_tree_window_belongs_to_the_desktop_entry(self):
        entry = desktop_entry(SOURCE_DESKTOP_ENTRY)
        window = self.start_pirsel().wait_for_window()
        self.assertEqual(window.wm_class(), (entry["StartupWMClass"],) * 2)
        # No icon theme knows the program here: the embedded icon stands in.
        self.assertEqual(window.wait_for(lambda w: w.icon_sizes()), [(32, 32)])


if __name__ == "__main__":
    import harness
    harness.main()
