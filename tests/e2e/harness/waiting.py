"""Waiting on conditions: every wait in the harness polls a condition until it
holds or a deadline passes, so nothing synchronises on a fixed sleep."""

import os
import time

# Slow machines (a sanitizer build, a loaded CI runner) can stretch every
# timeout at once instead of editing tests.
TIMEOUT_SCALE = float(os.environ.get("PIRSEL_E2E_TIMEOUT_SCALE", "1"))

# The default wait for anything a test expects to happen.
DEFAULT_TIMEOUT = 30.0

POLL_INTERVAL = 0.05


class WaitTimeout(AssertionError):
    """A condition did not hold before its deadline. It is an AssertionError so
    unittest reports it as a test failure, not as an error in the harness."""


def scaled(timeout):
    return (DEFAULT_TIMEOUT if timeout is None else timeout) * TIMEOUT_SCALE


def wait_until(condition, timeout=None, message="condition", interval=POLL_INTERVAL):
    """Calls `condition` until it returns a truthy value and returns that value.

    Raises WaitTimeout naming `message` (a string or a callable producing one,
    for a description of the state at the time of failure) when `timeout`
    seconds pass first."""
    deadline = time.monotonic() + scaled(timeout)
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            text = message() if callable(message) else message
            raise WaitTimeout(f"timed out after {scaled(timeout):.1f} s waiting for {text}")
        time.sleep(interval)
