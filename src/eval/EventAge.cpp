#include "eval/EventAge.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace veln::EventAge {

bool inRange(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) <= kBoundSeconds;
}

std::string outOfRangeProblem()
{
    return "an event's \"age\" must be between -1000000000 and 1000000000 seconds";
}

WallTime::duration offset(double seconds)
{
    const double bounded = std::isnan(seconds) ? 0 : std::clamp(seconds, -kBoundSeconds, kBoundSeconds);
    return std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(bounded));
}

} // namespace veln::EventAge
