"""PirselTestCase: the base class of end-to-end tests."""

import os
import re
import unittest
from pathlib import Path

from . import environment
from .process import PirselProcess, Program
from .system import INSTALLED_PROGRAM, ThrowawaySystem
from .waiting import wait_until


def pirsel_binary():
    """The pirsel executable given by CTest (PIRSEL_BINARY), or None."""
    path = os.environ.get("PIRSEL_BINARY")
    return Path(path) if path and Path(path).is_file() else None


def pirsel_package():
    """The Debian package given by tools/test (PIRSEL_E2E_PACKAGE), or None."""
    path = os.environ.get("PIRSEL_E2E_PACKAGE")
    return Path(path) if path and Path(path).is_file() else None


class PirselTestCase(unittest.TestCase):
    """Each test gets:
    - self.env      the Environment (hosts, CA, add_panel, add_host)
    - self.panel    the HTTPS test panel for the panel host (reset before each test)
    - self.screen   the X screen (windows, input, screenshots)
    - self.network  online/offline switch and DROP rules (reset before each test)
    - self.home     a fresh home folder with XDG folders and the recording opener

    A class that sets `monitors` to a list of (width, height) pairs gets a
    screen with those monitors side by side instead of the shared one.
    """

    monitors = None

    def setUp(self):
        self.env = environment.current()
        self.panel = self.env.panel
        self.panel.start()
        self.panel.reset()
        self.screen = self.env.screen_for(self.monitors)
        self.network = self.env.network
        self.network.reset()
        self.home = self.env.new_home(self.screen)
        self.addCleanup(self.home.close)
        self._programs = []
        self._systems = []
        self._artifact_stem = re.sub(r"[^A-Za-z0-9_.-]+", "_", self.id().split(".", 1)[-1])
        # Cleanups run last-in first-out: the screenshot first, then the
        # programs stop, then the systems they ran in go.
        self.addCleanup(self._close_systems)
        self.addCleanup(self._stop_programs)
        self.addCleanup(self._final_screenshot)

    # ----- programs
    def start_pirsel(self, *args, env=None, log_level="debug"):
        """Starts the pirsel executable in this test's home with
        PIRSEL_LOG=`log_level`; extra environment entries in `env`. Skips the
        test when no executable was built."""
        binary = pirsel_binary()
        if binary is None:
            self.skipTest("the pirsel executable is not built (PIRSEL_BINARY)")
        return self._start_pirsel_process([binary, *args], env, log_level)

    def start_installed_pirsel(self, system, *args, env=None, log_level="debug"):
        """Starts the program a package installed in `system` (a
        ThrowawaySystem), like start_pirsel."""
        return self._start_pirsel_process(system.command(INSTALLED_PROGRAM, *args), env,
                                          log_level)

    def _start_pirsel_process(self, argv, env, log_level):
        child_env = self.home.env(PIRSEL_LOG=log_level, **(env or {}))
        process = PirselProcess(argv, child_env, self._log_path("pirsel"), self.screen)
        self._programs.append(process)
        return process

    def throwaway_system(self):
        """A fresh ThrowawaySystem, thrown away after the test (after its
        programs have stopped)."""
        system = ThrowawaySystem(self.env)
        self._systems.append(system)
        return system

    def package_or_skip(self):
        """The Debian package to test (PIRSEL_E2E_PACKAGE); skips the test
        when none was given."""
        package = pirsel_package()
        if package is None:
            self.skipTest("no Debian package was given (PIRSEL_E2E_PACKAGE; tools/package)")
        return package

    def start_program(self, *argv, env=None, name=None):
        """Starts any program in this test's home and display."""
        program = Program(argv, self.home.env(**(env or {})),
                          self._log_path(name or Path(str(argv[0])).name), name)
        self._programs.append(program)
        return program

    def start_session_bus(self):
        """A private session bus for programs started after this call."""
        return self.home.start_session_bus()

    def _log_path(self, name):
        count = sum(1 for p in self._programs if p.name == name) + 1
        return self.env.artifacts / f"{self._artifact_stem}-{name}-{count}.log"

    def _stop_programs(self):
        for program in reversed(self._programs):
            program.stop()

    def _close_systems(self):
        while self._systems:
            self._systems.pop().close()

    def _final_screenshot(self):
        if any(p.running() for p in self._programs):
            self.screen.screenshot(f"{self._artifact_stem}-end")

    # ----- helpers
    def screenshot(self, name="screen"):
        return self.screen.screenshot(f"{self._artifact_stem}-{name}")

    def wait_until(self, condition, timeout=None, message="condition"):
        return wait_until(condition, timeout, message)

    def panel_url(self, path="/"):
        return self.panel.url(path)
