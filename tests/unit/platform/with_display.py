#!/usr/bin/env python3
"""Runs a command on a private X server with a private home.

Starts Xvfb on the first free display number (Xvfb writes the number to a
pipe once it accepts clients, so nothing is polled or slept on), points
DISPLAY, HOME and the XDG folders at it and a temporary folder, runs the
command and stops the server. Exits with the command's status.
"""
import os
import subprocess
import sys
import tempfile


def main() -> int:
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            print("Xvfb did not start", file=sys.stderr)
            return 1
        with tempfile.TemporaryDirectory(prefix="pirsel-test-home-") as home:
            env = dict(os.environ, DISPLAY=":" + number, HOME=home,
                       XDG_CONFIG_HOME=os.path.join(home, ".config"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                       XDG_RUNTIME_DIR=home)
            return subprocess.call(sys.argv[1:], env=env)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
