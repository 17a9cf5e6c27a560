"""End-to-end harness: runs the real program in a private namespace against
an HTTPS test panel. See tests/e2e/README.md."""

from .case import PirselTestCase, pirsel_binary, pirsel_package
from .environment import PANEL_HOST, UPDATE_ENDPOINT, Environment, Home, Network, current
from .panel import REPORT_SCRIPT, PROBE_SCRIPT, Report, Request, Response, TestPanel, html_page
from .process import LogRecord, PirselProcess, Program
from .system import INSTALLED_PROGRAM, CommandFailed, ThrowawaySystem
from .waiting import DEFAULT_TIMEOUT, WaitTimeout, wait_until
from .x11 import Geometry, Screen, Window


def main():
    """Lets a test file run by itself: `python3 tests/e2e/test_x.py [-k name]`."""
    import __main__
    import sys
    from .runner import run
    sys.exit(run(__main__.__file__, sys.argv[1:]))
