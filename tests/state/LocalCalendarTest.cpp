#include "state/LocalCalendar.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <ctime>

namespace veln {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

WallTime local(int y, int mo, int d, int h = 0, int mi = 0)
{
    std::tm fields{};
    fields.tm_year = y - 1900;
    fields.tm_mon = mo - 1;
    fields.tm_mday = d;
    fields.tm_hour = h;
    fields.tm_min = mi;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

TEST(LocalCalendarTest, FirstWeekdayComesFromTheLocale)
{
    struct Case {
        const char* locale;
        int firstWeekday;
    };
    const Case cases[] = {
        {"en_US", 1}, {"en_GB", 2}, {"de_DE", 2}, {"fr_FR", 2}, {"ar_EG", 7}, {"he_IL", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(LocalCalendar::firstWeekdayOfLocale(c.locale), c.firstWeekday);
        EXPECT_EQ(LocalCalendar::forLocale(c.locale).firstWeekday(), c.firstWeekday);
    }
    const int fromDefault = LocalCalendar::forLocale().firstWeekday();
    EXPECT_TRUE(fromDefault >= 1 && fromDefault <= 7);
}

TEST(LocalCalendarTest, StartsOfDayWeekAndMonthAreLocalMidnights)
{
    test::ScopedTimeZone tz(kBerlin);
    // 2026-03-29 and 2026-10-25 are the Sundays the clocks change.
    struct Case {
        const char* name;
        int firstWeekday;
        WallTime now;
        WallTime day, week, month;
    };
    const Case cases[] = {
        {"monday first, on a wednesday", 2, local(2026, 3, 4, 15), local(2026, 3, 4), local(2026, 3, 2),
         local(2026, 3, 1)},
        {"sunday first, on a sunday", 1, local(2026, 3, 1, 0, 1), local(2026, 3, 1), local(2026, 3, 1),
         local(2026, 3, 1)},
        {"saturday first, week begins in the previous month", 7, local(2026, 3, 2, 9), local(2026, 3, 2),
         local(2026, 2, 28), local(2026, 3, 1)},
        {"week spanning the spring change", 1, local(2026, 4, 1, 12), local(2026, 4, 1), local(2026, 3, 29),
         local(2026, 4, 1)},
        {"week spanning the autumn change", 1, local(2026, 10, 31, 12), local(2026, 10, 31),
         local(2026, 10, 25), local(2026, 10, 1)},
        {"on the short day itself", 2, local(2026, 3, 29, 12), local(2026, 3, 29), local(2026, 3, 23),
         local(2026, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalCalendar cal(c.firstWeekday);
        EXPECT_EQ(cal.startOfDay(c.now), c.day);
        EXPECT_EQ(cal.startOfWeek(c.now), c.week);
        EXPECT_EQ(cal.startOfMonth(c.now), c.month);
    }
}

TEST(LocalCalendarTest, AddingDaysKeepsTheWallClockTimeAcrossDaylightSaving)
{
    test::ScopedTimeZone tz(kBerlin);
    LocalCalendar cal;
    struct Case {
        const char* name;
        WallTime from;
        int days;
        WallTime expected;
        std::chrono::hours elapsed;
    };
    const Case cases[] = {
        {"over the spring change the day has 23 hours", local(2026, 3, 28, 12), 1, local(2026, 3, 29, 12), 23h},
        {"over the autumn change the day has 25 hours", local(2026, 10, 25, 0, 30), 1, local(2026, 10, 26, 0, 30), 25h},
        {"420 days back from late october", local(2026, 10, 26), -420, local(2025, 9, 1), -(420 * 24h + 1h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shifted = cal.addingDays(c.from, c.days);
        ASSERT_TRUE(shifted.has_value());
        EXPECT_EQ(*shifted, c.expected);
        EXPECT_EQ(*shifted - c.from, c.elapsed);
    }
    EXPECT_EQ(cal.addingDays(local(2026, 3, 4) + 250ms, 1), local(2026, 3, 5) + 250ms);
}

} // namespace
} // namespace veln
