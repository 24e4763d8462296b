// Percentiles of the real-desktop and input-method benchmarks' timed samples: the sample at rank
// q·n of the sorted values (the p99 of 200 samples is the second slowest), and the p50/p99 counters
// they report.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace veln::x11 {

inline double percentileOf(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())))];
}

inline void reportPercentiles(benchmark::State& state, const std::vector<double>& samplesMs)
{
    if (samplesMs.empty())
        return;
    state.counters["p50_ms"] = percentileOf(samplesMs, 0.50);
    state.counters["p99_ms"] = percentileOf(samplesMs, 0.99);
}

} // namespace veln::x11
