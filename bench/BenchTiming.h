/*
 * Timing helpers for the benchmarks: elapsed milliseconds on a steady clock, and the median of a
 * list of timings.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace nuvel::bench
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

inline double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    // With an even count this takes the upper middle value, so {1, 2, 3, 4} gives 3.
    return values[values.size() / 2];
}
} // namespace nuvel::bench
