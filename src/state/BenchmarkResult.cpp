#include "state/BenchmarkResult.h"

#include <cstdio>

namespace veln {

std::string BenchmarkResult::friendly(double ms)
{
    char text[48];
    if (ms < 1000)
        std::snprintf(text, sizeof text, "%.0f ms", ms);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
    return text;
}

} // namespace veln
