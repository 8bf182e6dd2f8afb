// SPDX-License-Identifier: MIT
// Order statistics for the measurements: nearest-rank percentiles, so every
// figure reported is a value that was actually observed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace bench {

// The p-th percentile (0 < p <= 100) by nearest rank; 0 for no samples.
inline double Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0.0;
    const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
    const std::size_t index = rank < 1.0 ? 0 : std::min(samples.size() - 1, static_cast<std::size_t>(rank) - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

inline double Median(std::vector<double> samples) { return Percentile(std::move(samples), 50.0); }

}  // namespace bench
