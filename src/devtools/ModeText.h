// Small pieces the developer modes share for their printed lines: printf-style numbers, elapsed
// milliseconds on the main loop's monotonic clock, and the median the timing modes report.
// Pure functions apart from reading the clock; main thread.
#pragma once

#include "base/Clock.h"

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

} // namespace veln::ModeText
