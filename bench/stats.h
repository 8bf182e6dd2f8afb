// SPDX-License-Identifier: MIT
// Order statistics for the measurements: nearest-rank percentiles, so every
// figure reported is a value that was actually observed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The p-th percentile (0 < p <= 100) by nearest rank; none for no samples,
// which a report must show as no data, never as a figure.
inline std::optional<double> Percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return std::nullopt;
    const double rank = std::ceil(p / 100.0 * static_cast<double>(samples.size()));
    const std::size_t index = rank < 1.0 ? 0 : std::min(samples.size() - 1, static_cast<std::size_t>(rank) - 1);
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(index), samples.end());
    return samples[index];
}

inline std::optional<double> Median(std::vector<double> samples) { return Percentile(std::move(samples), 50.0); }

// One "key value" line of the results; "nodata" where there is no figure.
inline void PrintFigure(const std::string& key, std::optional<double> value, int decimals) {
    if (value) {
        std::printf("%s %.*f\n", key.c_str(), decimals, *value);
    } else {
        std::printf("%s nodata\n", key.c_str());
    }
}

}  // namespace bench
