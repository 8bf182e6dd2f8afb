// SPDX-License-Identifier: MIT
#include "tests/support/run_tests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Runs the selected tests through RUN_ALL_TESTS and passes its result on, except that a success
// with nothing selected becomes 1.
int RunSelectedTests() {
    const int failed = RUN_ALL_TESTS();
    if (failed == 0 && testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        const std::string filter = GTEST_FLAG_GET(filter);
        std::fprintf(stderr, "no test matches the filter \"%s\"\n", filter.c_str());
        return 1;
    }
    return failed;
}
