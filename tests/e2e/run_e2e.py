#!/usr/bin/env python3
"""Runs one end-to-end test file in its private namespace:
    tests/e2e/run_e2e.py tests/e2e/test_harness.py [-k pattern]
or a script's main(environment, args) there:
    tests/e2e/run_e2e.py --script tools/demo_panel.py [args]"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness.runner import run  # noqa: E402

if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--script":
        sys.exit(run(sys.argv[2], sys.argv[3:], script=True))
    sys.exit(run(sys.argv[1], sys.argv[2:]))
