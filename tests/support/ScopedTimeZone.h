// Sets the process time zone (TZ + tzset) for one test and restores the previous one afterwards.
// POSIX rule strings ("CET-1CEST,M3.5.0,M10.5.0/3") keep tests independent of installed zone data.
#pragma once

#include "base/Clock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veln::test {

// Central European time with its summer time, as a rule string.
inline constexpr const char* kBerlinTimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";

// A moment given as local wall-clock time in the current time zone.
inline WallTime localTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    std::tm fields{};
    fields.tm_year = y - 1900;
    fields.tm_mon = mo - 1;
    fields.tm_mday = d;
    fields.tm_hour = h;
    fields.tm_min = mi;
    fields.tm_sec = s;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_previous = old;
        ::setenv("TZ", tz.c_str(), 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

} // namespace veln::test
