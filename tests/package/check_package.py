#!/usr/bin/env python3
"""Validates a built Debian package of Pirsel:
    tests/package/check_package.py build-package/pirsel_0.1.1_amd64.deb
desktop-file-validate on its desktop entry, `appstreamcli validate --no-net`
on its AppStream metadata, xmllint against polkit's DTD on its polkit
action, and lintian on the package: no errors, and no
warning that is neither overridden in the package nor explained in the
README's packaging section. The metadata's release and the changelog name
the package's version. Exits 77 (skipped) when the package is missing."""

import gzip
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

ROOT = Path(__file__).resolve().parents[2]
APP_ID = "com.morvayazilim.pirsel"
SKIP = 77
POLKIT_DTD = Path("/usr/share/polkit-1/policyconfig-1.dtd")
HELPER = "/usr/libexec/pirsel/pirsel-install-update"
ACTION = f"{APP_ID}.install-update"

package = None


def run(*argv):
    return subprocess.run([str(a) for a in argv], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)


def explained_warnings():
    """Lintian tags the README's packaging section explains, as `tag`."""
    readme = (ROOT / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Packaging\n(.*?)(?=^## )", readme, re.S | re.M)
    return set(re.findall(r"`([a-z0-9][a-z0-9+.-]+)`", section.group(1))) if section else set()


class PackageChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory()
        cls.tree = Path(cls._folder.name)
        subprocess.run(["dpkg-deb", "-x", str(package), str(cls.tree)], check=True)

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    def test_desktop_entry_is_valid(self):
        entry = self.tree / "usr/share/applications" / f"{APP_ID}.desktop"
        result = run("desktop-file-validate", entry)
        self.assertEqual((result.returncode, result.stdout), (0, ""))

    def test_appstream_metadata_is_valid(self):
        metainfo = self.tree / "usr/share/metainfo" / f"{APP_ID}.metainfo.xml"
        result = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^[EW]:", result.stdout)

    def test_polkit_action_is_valid_and_runs_only_the_install_helper_as_root(self):
        policy = self.tree / "usr/share/polkit-1/actions" / f"{ACTION}.policy"
        result = run("xmllint", "--noout", "--dtdvalid", POLKIT_DTD, policy)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        actions = ElementTree.parse(policy).getroot().findall("action")
        self.assertEqual([a.get("id") for a in actions], [ACTION])
        action = actions[0]
        self.assertEqual(action.findtext("message"),
                         "Pirsel güncellemesini kurmak için kimlik doğrulaması gerekiyor")
        self.assertEqual(action.findtext("defaults/allow_active"), "auth_admin")
        paths = [a.text for a in action.findall("annotate")
                 if a.get("key") == "org.freedesktop.policykit.exec.path"]
        self.assertEqual(paths, [HELPER])
        helper = self.tree / HELPER.lstrip("/")
        self.assertTrue(helper.is_file() and helper.stat().st_mode & 0o111)

    def test_metadata_and_changelog_name_the_package_version(self):
        version = run("dpkg-deb", "--field", package, "Version").stdout.strip()
        metainfo = ElementTree.parse(self.tree / "usr/share/metainfo" / f"{APP_ID}.metainfo.xml")
        releases = [r.get("version") for r in metainfo.getroot().iter("release")]
        self.assertEqual(releases, [version])
        changelog = gzip.decompress(
            (self.tree / "usr/share/doc/pirsel/changelog.gz").read_bytes()).decode("utf-8")
        self.assertTrue(changelog.startswith(f"pirsel ({version}) "), changelog)

    def test_lintian_reports_no_error_and_no_unexplained_warning(self):
        result = run("lintian", "--no-cfg", "--tag-display-limit", "0", package)
        found = re.findall(r"(?m)^([EW]): pirsel[^:]*: (\S+)", result.stdout)
        errors = [tag for level, tag in found if level == "E"]
        self.assertEqual(errors, [], result.stdout)
        explained = explained_warnings()
        unexplained = sorted({tag for level, tag in found if level == "W"} - explained)
        self.assertEqual(unexplained, [], result.stdout)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    package = Path(sys.argv[1])
    if not package.is_file():
        print(f"no package at {package}; tools/package builds it", file=sys.stderr)
        sys.exit(SKIP)
    sys.exit(0 if unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() else 1)
