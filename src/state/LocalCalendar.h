// Calendar arithmetic for the words-saved statistics: days, weeks and months in the process's
// local time zone (the C time functions, so TZ rules including daylight saving apply) with the
// first weekday of a locale. A small value; any thread, but the time zone is process-wide.
#pragma once

#include "base/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace veln {

class LocalCalendar {
public:
    // A calendar date. Later dates start later, so dates compare like the starts of their days.
    struct Day {
        int year = 0;
        int month = 0;
        int day = 0;
        auto operator<=>(const Day&) const = default;
    };

    // 1 = Sunday ... 7 = Saturday, as calendars count weekdays.
    explicit LocalCalendar(int firstWeekday = 1);

    // The calendar of a locale ("en_GB", "de_DE", "en_US"); the empty name means the user's
    // default locale. An unknown locale falls back to Sunday.
    static LocalCalendar forLocale(const std::string& localeID = {});
    static int firstWeekdayOfLocale(const std::string& localeID);

    int firstWeekday() const { return m_firstWeekday; }

    // Nothing only when the C library cannot convert the moment.
    std::optional<WallTime> startOfDay(WallTime moment) const;
    std::optional<WallTime> startOfWeek(WallTime moment) const;
    std::optional<WallTime> startOfMonth(WallTime moment) const;
    // The same wall-clock time `days` calendar days away (so across a daylight-saving change the
    // distance is 23 or 25 hours for one day).
    std::optional<WallTime> addingDays(WallTime moment, int days) const;

    // "%04d-%02d-%02d" of the moment's local date, e.g. "2025-03-07".
    std::string dayKey(WallTime moment) const;
    // The start of the day a key names: split at "-", empty pieces dropped, the pieces that read
    // as whole decimal numbers kept; exactly three are year, month and day. Nothing otherwise, and
    // nothing for a date (after rolling over) outside the years 1678 to 2261, which the clock
    // cannot hold whole.
    std::optional<WallTime> date(std::string_view key) const;

    // The local date of a moment.
    std::optional<Day> day(WallTime moment) const;
    // The date a key names, by the rules of date(key); out-of-range months and days roll over.
    std::optional<Day> day(std::string_view key) const;

private:
    int m_firstWeekday;
};

} // namespace veln
