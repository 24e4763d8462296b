#include "ui/kit/Number.h"

#include <cmath>
#include <cstdio>

namespace veln::ui {

std::string formatNumber(double value)
{
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    if (std::isnan(value))
        return "nan";
    // Whole numbers are most of what views hold (sizes, spacings, counts).
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value) == 0 ? 0LL : static_cast<long long>(value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string text = buf;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    if (text == "-0")
        text = "0";
    return text;
}

} // namespace veln::ui
