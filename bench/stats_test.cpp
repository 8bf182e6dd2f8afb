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
        {{7}, 50, 7},
        {{7}, 95, 7},
        {{3, 1, 2}, 50, 2},     // unsorted input
        {{4, 1, 3, 2}, 50, 2},  // even count: the lower middle, not an average
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 95, 10},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 90, 9},
        {{5, 5, 5, 100}, 95, 100},  // one slow outlier is the tail
        {{1, 2, 3}, 0.1, 1},        // the smallest rank is the minimum
    };
    for (const Case& c : cases) EXPECT_EQ(bench::Percentile(c.samples, c.p), c.expected) << "p" << c.p;
}

// No samples is no figure: nothing a report could call met.
TEST(Percentile, NoSamplesIsNoData) {
    EXPECT_EQ(bench::Percentile({}, 50), std::nullopt);
    EXPECT_EQ(bench::Median({}), std::nullopt);
    testing::internal::CaptureStdout();
    bench::PrintFigure("key.press.median_ms", bench::Median({}), 3);
    bench::PrintFigure("key.press.p95_ms", bench::Percentile({2.5}, 95), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "key.press.median_ms nodata\nkey.press.p95_ms 2.500\n");
}

TEST(Percentile, TwentiethOfAHundredIsTheTwentiethValue) {
    std::vector<double> samples;
    for (int i = 100; i >= 1; --i) samples.push_back(i);
    EXPECT_EQ(bench::Percentile(samples, 20), 20);
    EXPECT_EQ(bench::Median(samples), 50);
}

}  // namespace
