"""The panel's pages run in the engine's sandbox: the web process has its
own pid, network and mount namespaces under seccomp, and sees neither the
user's files nor the program's folder. Where bubblewrap cannot start, the
program runs without it and says so in a warning."""

import json
import os
import subprocess
from pathlib import Path

from harness import PirselTestCase
from harness.case import pirsel_binary

WEB_PROCESS = "WebKitWebProces"  # /proc/<pid>/comm keeps 15 characters


def comm(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return None


def children(pid):
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            status = (entry / "status").read_text()
        except OSError:
            continue
        if f"\nPPid:\t{pid}\n" in status:
            found.append(int(entry.name))
    return found


def confined_web_process(runtime):
    """The web process that a bwrapinfo.json of the engine names: the
    sandbox's first process, or its child when bubblewrap stays as init."""
    for info in sorted(Path(runtime, ".flatpak").glob("webkit-*/bwrapinfo.json")):
        try:
            child = json.loads(info.read_text())["child-pid"]
        except (OSError, ValueError, KeyError):
            continue
        for pid in [child, *children(child)]:
            if comm(pid) == WEB_PROCESS:
                return pid
    return None


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


class SandboxTest(PirselTestCase):
    def test_web_process_is_confined_and_sees_no_private_files(self):
        secret = self.home.path / ".ssh" / "id_ed25519"
        secret.parent.mkdir()
        secret.write_text("gizli anahtar\n")
        binary = pirsel_binary()
        if binary is None:
            self.skipTest("the pirsel executable is not built (PIRSEL_BINARY)")
        beside = binary.parent / f"pirsel-sandbox-test-{os.getpid()}.txt"
        beside.write_text("programın yanındaki dosya\n")
        self.addCleanup(beside.unlink)

        pirsel = self.start_pirsel()
        pirsel.wait_for_log("info", "web sandbox on")
        self.panel.wait_for_report({"olay": "yuklendi"})
        web = self.wait_until(lambda: confined_web_process(self.home.runtime), 30,
                              "a web process named in a bwrapinfo.json")

        status = Path(f"/proc/{web}/status").read_text()
        self.assertIn("Seccomp:\t2\n", status)
        for kind in ("pid", "net", "mnt"):
            self.assertNotEqual(namespace(web, kind), namespace(pirsel.pid, kind), kind)

        root = Path(f"/proc/{web}/root")
        # The view from inside works at all: the system's programs are there.
        self.assertTrue((root / "usr/lib").is_dir())
        for private in (secret, beside):
            self.assertTrue(private.exists())
            self.assertFalse((root / private.relative_to("/")).exists(), private)
        self.assertFalse((root / secret.parent.relative_to("/")).exists())
        pirsel.assert_no_log("warning", "web sandbox off")

    def test_runs_without_the_sandbox_where_bwrap_fails_and_says_so(self):
        refusing = self.home.root / "bwrap-refuses"
        refusing.write_text("#!/bin/sh\n"
                            "echo 'bwrap: No permissions to create new namespace' >&2\n"
                            "exit 1\n")
        refusing.chmod(0o755)
        # Only in this test file's mount namespace.
        subprocess.run(["mount", "--bind", str(refusing), "/usr/bin/bwrap"], check=True)
        self.addCleanup(subprocess.run, ["umount", "/usr/bin/bwrap"], check=True)

        pirsel = self.start_pirsel()
        warning = pirsel.wait_for_log("warning", "web sandbox off")
        self.assertIn("exited with code 1", warning.text)
        self.assertIn("No permissions to create new namespace", warning.text)
        pirsel.wait_for_window()
        pirsel.wait_for_log("debug", "page loaded: pirsel://localhost/index.html")
        self.panel.wait_for_report({"olay": "yuklendi"})
        self.assertIsNone(confined_web_process(self.home.runtime))
        pirsel.assert_no_log("info", "web sandbox on")
        self.assertTrue(pirsel.running())


class DeveloperToolsTest(PirselTestCase):
    def test_context_menu_offers_no_inspector(self):
        pirsel = self.start_pirsel()
        window = pirsel.wait_for_window()
        self.panel.wait_for_report({"olay": "yuklendi"})
        window.click(200, 200, button=3)
        menu = pirsel.wait_for_log("debug", "context menu: ")
        self.screenshot("context-menu")
        self.assertIn("Reload", menu.text)
        self.assertNotIn("inspect", menu.text.lower())
        self.screen.key("Escape")


if __name__ == "__main__":
    import harness
    harness.main()
