# SPDX-License-Identifier: MIT
"""Waiting in the desktop tests: only a guard against a hang, nothing measures speed."""

import time

HANG_GUARD = 10.0  # seconds


def wait_until(done, guard=HANG_GUARD):
    end = time.monotonic() + guard
    while time.monotonic() < end:
        if done():
            return True
        time.sleep(0.02)
    return done()
