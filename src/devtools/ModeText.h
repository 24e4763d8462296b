// Small pieces the developer modes share for their printed lines: printf-style numbers, elapsed
// milliseconds on the main loop's monotonic clock, the median the timing modes report, and why a
// model load failed.
// Pure functions apart from reading the clock; main thread.
#pragma once

#include "base/Clock.h"

#include <optional>
#include <string>
#include <vector>

namespace veln::ModeText {

// The text printf would print for `format` and the arguments.
std::string printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds from `start` to now on the main loop's clock, with the fraction.
double millisSince(SteadyTime start);

// The element at index count / 2 of the sorted times (the upper middle one for an even count);
// 0 for no times.
double median(std::vector<double> times);

// Why a model load failed, in the call's or the engine's own words; nothing for a load that worked.
// For the answers of both engines' load calls.
template <typename LoadReply>
std::optional<std::string> loadFailure(const LoadReply& outcome)
{
    if (!outcome.ok())
        return outcome.errorText();
    if (outcome.value())
        return outcome.value()->description();
    return std::nullopt;
}

} // namespace veln::ModeText
