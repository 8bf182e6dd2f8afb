// SPDX-License-Identifier: MIT
// The main of test programs that need nothing before their tests run.
#include <gtest/gtest.h>

#include "tests/support/run_tests.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RunSelectedTests();
}
