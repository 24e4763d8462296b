// Sets the process time zone (TZ + tzset) for one test and restores the previous one afterwards.
// POSIX rule strings ("CET-1CEST,M3.5.0,M10.5.0/3") keep tests independent of installed zone data.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace veln::test {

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
