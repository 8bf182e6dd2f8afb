// SPDX-License-Identifier: MIT
#include "bench/stats.h"

#include <gtest/gtest.h>

namespace {

TEST(Percentile, NearestRankOfObservedValues) {
    struct Case {
        std::vector<double> samples;
        double p;
        double expected;
    };
    const Case cases[] = {
        {{}, 50, 0.0},
        {{7}, 50, 7},
        {{7}, 95, 7},
        {{3, 1, 2}, 50, 2},               // unsorted input
        {{4, 1, 3, 2}, 50, 2},            // even count: the lower middle, not an average
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95, 10},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9},
        {{5, 5, 5, 100}, 95, 100},        // one slow outlier is the tail
        {{1, 2, 3}, 0.1, 1},              // the smallest rank is the minimum
    };
    for (const Case& c : cases) EXPECT_EQ(bench::Percentile(c.samples, c.p), c.expected) << "p" << c.p;
}

TEST(Percentile, TwentiethOfAHundredIsTheTwentiethValue) {
    std::vector<double> samples;
    for (int i = 100; i >= 1; --i) samples.push_back(i);
    EXPECT_EQ(bench::Percentile(samples, 20), 20);
    EXPECT_EQ(bench::Median(samples), 50);
}

}  // namespace
