#include "state/LocalCalendar.h"

#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <ctime>

namespace veln {
namespace {

using namespace std::chrono_literals;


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
    test::ScopedTimeZone tz(test::kBerlinTimeZone);
    // 2026-03-29 and 2026-10-25 are the Sundays the clocks change.
    struct Case {
        const char* name;
        int firstWeekday;
        WallTime now;
        WallTime day, week, month;
    };
    const Case cases[] = {
        {"monday first, on a wednesday", 2, test::localTime(2026, 3, 4, 15), test::localTime(2026, 3, 4), test::localTime(2026, 3, 2),
         test::localTime(2026, 3, 1)},
        {"sunday first, on a sunday", 1, test::localTime(2026, 3, 1, 0, 1), test::localTime(2026, 3, 1), test::localTime(2026, 3, 1),
         test::localTime(2026, 3, 1)},
        {"saturday first, week begins in the previous month", 7, test::localTime(2026, 3, 2, 9), test::localTime(2026, 3, 2),
         test::localTime(2026, 2, 28), test::localTime(2026, 3, 1)},
        {"week spanning the spring change", 1, test::localTime(2026, 4, 1, 12), test::localTime(2026, 4, 1), test::localTime(2026, 3, 29),
         test::localTime(2026, 4, 1)},
        {"week spanning the autumn change", 1, test::localTime(2026, 10, 31, 12), test::localTime(2026, 10, 31),
         test::localTime(2026, 10, 25), test::localTime(2026, 10, 1)},
        {"on the short day itself", 2, test::localTime(2026, 3, 29, 12), test::localTime(2026, 3, 29), test::localTime(2026, 3, 23),
         test::localTime(2026, 3, 1)},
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
    test::ScopedTimeZone tz(test::kBerlinTimeZone);
    LocalCalendar cal;
    struct Case {
        const char* name;
        WallTime from;
        int days;
        WallTime expected;
        std::chrono::hours elapsed;
    };
    const Case cases[] = {
        {"over the spring change the day has 23 hours", test::localTime(2026, 3, 28, 12), 1, test::localTime(2026, 3, 29, 12), 23h},
        {"over the autumn change the day has 25 hours", test::localTime(2026, 10, 25, 0, 30), 1, test::localTime(2026, 10, 26, 0, 30), 25h},
        {"420 days back from late october", test::localTime(2026, 10, 26), -420, test::localTime(2025, 9, 1), -(420 * 24h + 1h)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shifted = cal.addingDays(c.from, c.days);
        ASSERT_TRUE(shifted.has_value());
        EXPECT_EQ(*shifted, c.expected);
        EXPECT_EQ(*shifted - c.from, c.elapsed);
    }
    EXPECT_EQ(cal.addingDays(test::localTime(2026, 3, 4) + 250ms, 1), test::localTime(2026, 3, 5) + 250ms);
}

} // namespace
} // namespace veln
