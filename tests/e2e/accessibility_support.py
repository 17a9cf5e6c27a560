"""What a screen reader gets from the program: its accessibility tree and
the announcements it makes, read over AT-SPI by atspi_agent.py.

The agent runs under Debian's own python3 (the one python3-gi serves),
whatever interpreter runs the tests, and in the test's home with the
accessibility bus that home's session bus starts."""

import json
import re
import subprocess
from pathlib import Path

from harness.waiting import wait_until

AGENT = Path(__file__).resolve().parent / "atspi_agent.py"
DEBIAN_PYTHON = "/usr/bin/python3"


def accessibility_bus(home):
    """Starts the home's session bus and asks it for the accessibility bus
    (at-spi-bus-launcher starts on that request); returns its address."""
    bus = home.enable_accessibility()
    reply = subprocess.run(
        ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
         "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
        env=home.env(), capture_output=True, text=True, timeout=30, check=True)
    address = reply.stdout.strip()
    if not address:
        raise AssertionError(f"no accessibility bus on {bus.address}: {reply.stderr}")
    return address


class Node(dict):
    """One accessible: role, name, description, states, text, value,
    extents (screen x, y, width, height), depth."""

    def has(self, state):
        return state in self["states"]


class Tree(list):
    """A program's accessibility tree, depth first, read at one moment."""

    def find_all(self, role=None, name=None, text=None, state=None):
        def matches(wanted, actual):
            if wanted is None:
                return True
            if hasattr(wanted, "search"):
                return actual is not None and wanted.search(actual) is not None
            return actual == wanted
        return [n for n in self
                if matches(role, n["role"]) and matches(name, n["name"])
                and matches(text, n["text"]) and (state is None or n.has(state))]

    def find(self, **match):
        found = self.find_all(**match)
        return found[0] if found else None

    def subtree(self, node):
        """The node and everything below it."""
        start = next(i for i, n in enumerate(self) if n is node)
        rest = [node]
        for n in self[start + 1:]:
            if n["depth"] <= node["depth"]:
                break
            rest.append(n)
        return Tree(rest)

    def summary(self):
        return "\n".join(f"{'  ' * n['depth']}{n['role']} {n['name']!r} {n['text']!r} "
                         f"{','.join(n['states'])}" for n in self[:400])


class ScreenReader:
    """An AT-SPI client beside the program under test. Start it after
    accessibility_bus(home) and before the program, so that it hears every
    announcement."""

    def __init__(self, case, bus_address):
        env = case.home.env(AT_SPI_BUS_ADDRESS=bus_address)
        self.process = subprocess.Popen([DEBIAN_PYTHON, str(AGENT)], env=env, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        encoding="utf-8")
        case.addCleanup(self.close)
        ready = self.process.stdout.readline()
        if not ready.startswith('{"ready"'):
            raise AssertionError(f"the AT-SPI agent did not start: {ready!r}")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()

    def _ask(self, op, **arguments):
        self.process.stdin.write(json.dumps({"op": op, **arguments}) + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        if "error" in answer:
            raise AssertionError(f"AT-SPI agent: {answer['error']}")
        return answer["ok"]

    def tree(self, pid):
        """The program's tree now, or None while it is not in the tree."""
        nodes = self._ask("tree", pid=pid)
        return None if nodes is None else Tree(Node(n) for n in nodes)

    def wait_for_tree(self, pid, condition, what, timeout=None):
        """Polls the program's tree until `condition(tree)` is truthy and
        returns that value. Fails when the program never joins the tree."""
        seen = {}

        def look():
            tree = self.tree(pid)
            seen["tree"] = tree
            return condition(tree) if tree is not None else None

        def failure():
            tree = seen.get("tree")
            if tree is None:
                apps = self._ask("applications")
                return f"{what}: the program (pid {pid}) is missing from the tree; apps: {apps}"
            return f"{what}; the tree:\n{tree.summary()}"

        return wait_until(look, timeout, failure)

    def announcements(self, pid, after=0):
        return [a["text"] for a in self._ask("announcements", after=after) if a["pid"] == pid]

    def wait_for_announcement(self, pid, match, after=0, timeout=None):
        """Waits for an announcement of the program (from the `after`th on)
        equal to `match` or matching it; returns its index among them."""
        def test(text):
            return match.search(text) is not None if hasattr(match, "search") else text == match

        def look():
            texts = self.announcements(pid)
            return next((i + 1 for i, t in enumerate(texts) if i >= after and test(t)), None)

        index = wait_until(look, timeout,
                           lambda: f"an announcement {match!r}; heard {self.announcements(pid)}")
        return index - 1


def countdown_seconds(text):
    found = re.fullmatch(r"(\d+) saniye sonra yeniden denenecek\.", text or "")
    return int(found.group(1)) if found else None
