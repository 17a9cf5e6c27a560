"""Programs started by tests: the pirsel executable with its log records, or
any other program (a browser for harness checks, a second instance)."""

import os
import re
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

from .waiting import scaled, wait_until

# One log record line of the product: "<level> morva_pirsel_lib: <text>".
RECORD = re.compile(r"^(debug|info|warning|error|critical|trace) morva_pirsel_lib: (.*)$")


def process_tree(pid):
    """`pid` and every process below it, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        parent = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


@dataclass(frozen=True)
class LogRecord:
    index: int      # position among this process's records
    level: str      # debug | info | warning | error
    text: str
    time: float


class Program:
    """A child process whose stdout and stderr are read line by line in a
    thread and copied to `log_path`."""

    def __init__(self, argv, env, log_path, name=None):
        self.argv = [str(a) for a in argv]
        self.name = name or Path(self.argv[0]).name
        self.log_path = Path(log_path)
        self.lines = []
        self._lock = threading.Lock()
        self._log_file = open(self.log_path, "w", encoding="utf-8")
        self.process = subprocess.Popen(self.argv, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.pid = self.process.pid
        print(f"started {self.name} (pid {self.pid}), output: {self.log_path}",
              file=sys.stderr, flush=True)
        self._reader = threading.Thread(target=self._read, name=f"{self.name} output",
                                        daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._lock:
                self.lines.append(line)
                self._log_file.write(line + "\n")
                self._log_file.flush()
            self._line(line)
        with self._lock:
            self._log_file.close()

    def _line(self, line):
        pass

    @property
    def returncode(self):
        return self.process.poll()

    def running(self):
        return self.process.poll() is None

    def wait_for_exit(self, timeout=None):
        """Waits for the process to end and returns its exit status (negative:
        killed by that signal)."""
        try:
            status = self.process.wait(scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} (pid {self.pid}) still running after "
                                 f"{scaled(timeout):.1f} s") from None
        self._reader.join(5)
        return status

    def output_lines(self, pattern):
        """The output lines so far that contain `pattern` (a string) or match
        it (a compiled regular expression)."""
        test = _text_test(pattern)
        with self._lock:
            return [line for line in self.lines if test(line)]

    def wait_for_output(self, pattern, timeout=None):
        """Waits for an output line containing `pattern` (a string) or
        matching it (a compiled regular expression); returns the line."""
        test = _text_test(pattern)
        def find():
            with self._lock:
                return next((line for line in self.lines if test(line)), None)
        return wait_until(find, timeout, f"{self.name} output {pattern!r}")

    def stop(self, timeout=5):
        """Terminates the process if it still runs, then kills it."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._reader.join(5)
        self.process.stdout.close()


class PirselProcess(Program):
    """The pirsel executable, started with PIRSEL_LOG=debug so its log records
    can be awaited."""

    def __init__(self, argv, env, log_path, screen):
        self.records = []
        self.screen = screen
        super().__init__(argv, env, log_path, name="pirsel")

    def _line(self, line):
        match = RECORD.match(line)
        if match:
            with self._lock:
                self.records.append(LogRecord(len(self.records), match.group(1),
                                              match.group(2), time.monotonic()))

    def log_records(self, level=None, pattern=None, after=0):
        """Records so far (index >= `after`), filtered like wait_for_log."""
        test = _text_test(pattern) if pattern is not None else (lambda _t: True)
        with self._lock:
            return [r for r in self.records[after:]
                    if (level is None or r.level == level) and test(r.text)]

    def wait_for_log(self, level, pattern, timeout=None, after=0):
        """Waits for a record at `level` (debug, info, warning, error; None for
        any) whose text contains `pattern` (a string) or matches it (a
        compiled regular expression), among records with index >= `after`.
        Returns the LogRecord. Fails early if the process ends without it."""
        def find():
            found = self.log_records(level, pattern, after)
            if found:
                return found[0]
            if self.process.poll() is not None and not self._reader.is_alive():
                raise AssertionError(
                    f"pirsel exited ({self.process.returncode}) without a {level} record "
                    f"{pattern!r}; output in {self.log_path}")
            return None
        return wait_until(find, timeout, lambda: (
            f"pirsel {level} record {pattern!r}; records: "
            f"{[(r.level, r.text) for r in self.records[after:]][-20:]}"))

    def assert_no_log(self, level, pattern, after=0):
        found = self.log_records(level, pattern, after)
        if found:
            raise AssertionError(f"unexpected pirsel record: {found[0]}")

    def wait_for_window(self, timeout=None, name=None):
        """The program's visible top-level window (found by its process id)."""
        return self.screen.wait_for_window(pid=self.pid, name=name, timeout=timeout)

    def windows(self):
        return self.screen.windows(pid=self.pid)


def _text_test(pattern):
    if hasattr(pattern, "search"):
        return lambda text: pattern.search(text) is not None
    return lambda text: str(pattern) in text
