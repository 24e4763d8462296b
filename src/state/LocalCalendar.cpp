#include "state/LocalCalendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace veln {

namespace {

// The clock counts nanoseconds in 64 bits, about 292 years either side of 1970: a day key names a
// day only within these whole years, so no date ever leaves the clock's range.
constexpr long long kFirstYear = 1678;
constexpr long long kLastYear = 2261;

bool isKeptYear(long long year)
{
    return year >= kFirstYear && year <= kLastYear;
}

std::optional<std::tm> toLocal(WallTime moment)
{
    const auto secs = std::chrono::floor<std::chrono::seconds>(moment.time_since_epoch()).count();
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::nullopt;
    return local;
}

// mktime with the daylight-saving flag left to the library; -1 is also a valid answer, so a
// failure is told apart by the untouched weekday.
std::optional<WallTime> fromLocal(std::tm fields)
{
    fields.tm_isdst = -1;
    fields.tm_wday = -1;
    const std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1) && fields.tm_wday == -1)
        return std::nullopt;
    // After rolling over, the fields may name a year the clock cannot hold; converting it would
    // overflow.
    if (!isKeptYear(static_cast<long long>(fields.tm_year) + 1900))
        return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

std::optional<WallTime> midnightAfterShift(WallTime moment, int dayShift)
{
    auto local = toLocal(moment);
    if (!local)
        return std::nullopt;
    local->tm_mday += dayShift;
    local->tm_hour = 0;
    local->tm_min = 0;
    local->tm_sec = 0;
    return fromLocal(*local);
}

// A whole decimal number, optionally with a leading "+", that fits a 64-bit integer.
std::optional<long long> wholeNumber(std::string_view piece)
{
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

// The three numbers of a day key: split at "-", empty pieces dropped, the whole decimal numbers
// kept; exactly three must remain. Numbers too large for the C library name no day.
std::optional<std::array<long long, 3>> keyNumbers(std::string_view key)
{
    std::vector<long long> numbers;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t dash = key.find('-', start);
        if (dash == std::string_view::npos)
            dash = key.size();
        if (dash > start) {
            if (auto n = wholeNumber(key.substr(start, dash - start)))
                numbers.push_back(*n);
        }
        start = dash + 1;
    }
    if (numbers.size() != 3)
        return std::nullopt;
    constexpr long long kLimit = 1'000'000;
    for (long long n : numbers) {
        if (n > kLimit || n < -kLimit)
            return std::nullopt;
    }
    return std::array<long long, 3>{numbers[0], numbers[1], numbers[2]};
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

LocalCalendar::LocalCalendar(int firstWeekday)
    : m_firstWeekday(firstWeekday >= 1 && firstWeekday <= 7 ? firstWeekday : 1)
{
}

LocalCalendar LocalCalendar::forLocale(const std::string& localeID)
{
    return LocalCalendar(firstWeekdayOfLocale(localeID));
}

int LocalCalendar::firstWeekdayOfLocale(const std::string& localeID)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeID.empty() ? icu::Locale::getDefault() : icu::Locale(localeID.c_str());
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locale, status));
    if (U_FAILURE(status) || !calendar)
        return 1;
    const UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    if (U_FAILURE(status))
        return 1;
    return static_cast<int>(first);
}

std::optional<WallTime> LocalCalendar::startOfDay(WallTime moment) const
{
    return midnightAfterShift(moment, 0);
}

std::optional<WallTime> LocalCalendar::startOfWeek(WallTime moment) const
{
    auto local = toLocal(moment);
    if (!local)
        return std::nullopt;
    const int weekday = local->tm_wday + 1; // tm counts Sunday as 0
    const int daysBack = (weekday - m_firstWeekday + 7) % 7;
    return midnightAfterShift(moment, -daysBack);
}

std::optional<WallTime> LocalCalendar::startOfMonth(WallTime moment) const
{
    auto local = toLocal(moment);
    if (!local)
        return std::nullopt;
    local->tm_mday = 1;
    local->tm_hour = 0;
    local->tm_min = 0;
    local->tm_sec = 0;
    return fromLocal(*local);
}

std::optional<WallTime> LocalCalendar::addingDays(WallTime moment, int days) const
{
    auto local = toLocal(moment);
    if (!local)
        return std::nullopt;
    const auto subSecond = moment - std::chrono::floor<std::chrono::seconds>(moment);
    local->tm_mday += days;
    auto shifted = fromLocal(*local);
    if (!shifted)
        return std::nullopt;
    return *shifted + subSecond;
}

std::string LocalCalendar::dayKey(WallTime moment) const
{
    auto local = toLocal(moment);
    if (!local)
        return "0000-00-00";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1,
                  local->tm_mday);
    return buffer;
}

std::optional<LocalCalendar::Day> LocalCalendar::day(WallTime moment) const
{
    auto local = toLocal(moment);
    if (!local)
        return std::nullopt;
    return Day{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

std::optional<LocalCalendar::Day> LocalCalendar::day(std::string_view key) const
{
    auto numbers = keyNumbers(key);
    if (!numbers)
        return std::nullopt;
    const auto [y, m, d] = *numbers;
    // The common case needs no time-zone work; only dates that roll over go through mktime.
    if (m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(static_cast<int>(y), static_cast<int>(m))) {
        if (!isKeptYear(y))
            return std::nullopt;
        return Day{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
    }
    auto start = date(key);
    if (!start)
        return std::nullopt;
    return day(*start);
}

std::optional<WallTime> LocalCalendar::date(std::string_view key) const
{
    auto numbers = keyNumbers(key);
    if (!numbers)
        return std::nullopt;
    std::tm fields{};
    fields.tm_year = static_cast<int>((*numbers)[0] - 1900);
    fields.tm_mon = static_cast<int>((*numbers)[1] - 1);
    fields.tm_mday = static_cast<int>((*numbers)[2]);
    return fromLocal(fields);
}

} // namespace veln
