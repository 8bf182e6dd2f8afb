# SPDX-License-Identifier: MIT
"""What every desktop test checks of the lamps, and how each test run ends."""

import sys

from waiting import HANG_GUARD, wait_until


def expect_lamps(test, read, lit, on, off, guard=HANG_GUARD):
    """Fails `test` unless read() shows the lamps in `lit` lit and the others dark within the guard."""
    wanted = [on if i in lit else off for i in range(8)]
    shown = [None]

    def matches():
        shown[0] = read()
        return shown[0] == wanted
    test.assertTrue(wait_until(matches, guard), f"lamps {shown[0]}, wanted lit {sorted(lit)}")


def exit_with(result):
    """The run's status: a renamed test or a -k that matches nothing must not pass by running nothing."""
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
        sys.exit(1)
    sys.exit(0 if result.wasSuccessful() else 1)
