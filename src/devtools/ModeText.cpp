#include "devtools/ModeText.h"

#include "base/MainLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace veln::ModeText {

std::string printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

double millisSince(SteadyTime start)
{
    return std::chrono::duration<double, std::milli>(MainLoop::main().clock().now() - start).count();
}

double median(std::vector<double> times)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace veln::ModeText
