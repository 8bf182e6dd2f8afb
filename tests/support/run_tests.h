// SPDX-License-Identifier: MIT
// The end of every test program's main. ctest entries pick their tests by name
// (--gtest_filter), so a renamed suite or a typo would otherwise pass by running
// nothing.
#pragma once

// Runs the tests that the command line selected, as RUN_ALL_TESTS does, after
// testing::InitGoogleTest; fails with one line on standard error when the
// selection is empty (listing included).
int RunSelectedTests();
