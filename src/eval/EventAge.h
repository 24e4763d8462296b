// How far from the moment of typing a case's or scenario's behaviour event may be dated. The
// harnesses turn an age in seconds into a wall-clock offset in nanoseconds, which holds only about
// ±292 years; files are refused beyond a bound well inside that. Pure functions; any thread.
#pragma once

#include "base/Clock.h"

#include <string>

namespace veln::EventAge {

// About 31.7 years either way: far beyond any event a case needs, far inside the clock's range.
inline constexpr double kBoundSeconds = 1e9;

// A finite age within ±kBoundSeconds.
bool inRange(double seconds);
// The problem text of an age outside the bound, naming the bound.
std::string outOfRangeProblem();
// The offset of an age before the moment of typing; an age beyond the bound counts as the bound.
WallTime::duration offset(double seconds);

} // namespace veln::EventAge
