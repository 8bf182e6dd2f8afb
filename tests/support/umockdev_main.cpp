// SPDX-License-Identifier: MIT
// Test main of the tests that run inside umockdev's preload library, which
// redirects /sys, /dev, udev and ioctl() into the test beds the tests build, for
// the test and every program it starts. So the joystick layer finds the
// simulated devices, and never the machine's own joysticks.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/run_tests.h"
#include "tests/support/umockdev_restart.h"

int main(int argc, char** argv) {
    if (!kit::UnderUmockdev()) {
        std::fprintf(stderr, "%s\n", kit::RestartUnderUmockdev(argc, argv).c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RunSelectedTests();
}
