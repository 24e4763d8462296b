#include "state/SettingsStore.h"

#include "base/Uuid.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/MemoryDefaultsStore.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "support/ScopedTimeZone.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace veln {
namespace {

using Json = nlohmann::json;

constexpr int kSunday = 1;
constexpr int kMonday = 2;
constexpr int kSaturday = 7;

class SettingsStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<SettingsStore> makeStore(int firstWeekday = kMonday)
    {
        return std::make_unique<SettingsStore>(defaults, loginItems, LocalCalendar(firstWeekday));
    }
    void at(WallTime moment) { t.clock->setWall(moment); }
    std::string storedDaily() const
    {
        auto v = defaults->get("dailyWords");
        return v && v->is_string() ? v->get<std::string>() : "";
    }
    Json dailyObject() const { return Json::parse(storedDaily()); }

    test::TestLoop t;
    test::ScopedTimeZone tz{test::kBerlinTimeZone};
    ScopedPlatform platform{sim::SimPlatform::make()};
    std::shared_ptr<sim::MemoryDefaultsStore> defaults = std::make_shared<sim::MemoryDefaultsStore>();
    std::shared_ptr<sim::SimulatedLoginItems> loginItems = std::make_shared<sim::SimulatedLoginItems>();
};

TEST_F(SettingsStoreTest, WithNoKeysEverySettingHasItsDefaultAndOnlyTheMigrationWrites)
{
    auto s = makeStore();
    EXPECT_TRUE(s->enabled());
    EXPECT_EQ(s->model(), ModelChoice::zuvo);
    EXPECT_TRUE(s->disabledApps().empty());
    EXPECT_EQ(s->userProfile(), "");
    EXPECT_FALSE(s->shareTelemetry());
    EXPECT_FALSE(s->useClipboardContext());
    EXPECT_FALSE(s->useScreenContext());
    EXPECT_TRUE(s->useActivityContext());
    EXPECT_FALSE(s->launchAtLogin());
    EXPECT_EQ(s->updateChannel(), "beta");
    EXPECT_TRUE(s->autoModelByRAM());
    EXPECT_EQ(s->forcePredictKeyCode(), 53);
    EXPECT_EQ(s->forcePredictModifiers(), 0);
    EXPECT_EQ(s->wordsToday(), 0);
    EXPECT_EQ(s->wordsThisWeek(), 0);
    EXPECT_EQ(s->wordsThisMonth(), 0);
    EXPECT_EQ(s->wordsSaved(), 0);
    EXPECT_EQ(defaults->keys(), (std::vector<std::string>{"wordsSavedBase", "wordsSavedMigrated"}));
}

TEST_F(SettingsStoreTest, AbsentOrWrongKindValuesFallBackToTheDefault)
{
    using Read = std::function<std::string(SettingsStore&)>;
    const Read model = [](SettingsStore& s) { return std::string(toString(s.model())); };
    const Read enabled = [](SettingsStore& s) { return std::to_string(s.enabled()); };
    const Read activity = [](SettingsStore& s) { return std::to_string(s.useActivityContext()); };
    const Read telemetry = [](SettingsStore& s) { return std::to_string(s.shareTelemetry()); };
    const Read keyCode = [](SettingsStore& s) { return std::to_string(s.forcePredictKeyCode()); };
    const Read modifiers = [](SettingsStore& s) { return std::to_string(s.forcePredictModifiers()); };
    const Read autoTier = [](SettingsStore& s) { return std::to_string(s.autoModelByRAM()); };
    const Read clipboard = [](SettingsStore& s) { return std::to_string(s.useClipboardContext()); };
    const Read screen = [](SettingsStore& s) { return std::to_string(s.useScreenContext()); };
    const Read channel = [](SettingsStore& s) { return s.updateChannel(); };
    const Read profile = [](SettingsStore& s) { return s.userProfile(); };
    const Read apps = [](SettingsStore& s) {
        std::string out;
        for (const auto& a : s.disabledApps())
            out += a + ";";
        return out;
    };
    struct Case {
        const char* name;
        const char* key;
        Json stored;
        Read read;
        std::string expected;
    };
    const Case cases[] = {
        {"model names a tier", "model", "drume", model, "drume"},
        {"model names no tier", "model", "large", model, "zuvo"},
        {"model tier names are case-sensitive", "model", "Varo", model, "zuvo"},
        {"model of another kind", "model", 2, model, "zuvo"},
        {"enabled stored false", "enabled", false, enabled, "0"},
        {"enabled as a number", "enabled", 0, enabled, "1"},
        {"activity context as a string", "useActivityContext", "false", activity, "1"},
        {"activity context stored false", "useActivityContext", false, activity, "0"},
        {"telemetry as a string", "shareTelemetry", "true", telemetry, "0"},
        {"key code stored", "forcePredictKeyCode", 49, keyCode, "49"},
        {"key code as a string", "forcePredictKeyCode", "12", keyCode, "53"},
        {"key code as a fraction", "forcePredictKeyCode", 12.5, keyCode, "53"},
        {"modifiers stored", "forcePredictModifiers", 0x100000, modifiers, "1048576"},
        {"modifiers as a boolean", "forcePredictModifiers", true, modifiers, "0"},
        {"channel stored", "updateChannel", "stable", channel, "stable"},
        {"channel of another kind", "updateChannel", false, channel, "beta"},
        {"profile of another kind", "userProfile", 5, profile, ""},
        {"apps become a set", "disabledApps", Json::array({"b", "a", "a"}), apps, "a;b;"},
        {"apps with a non-string element", "disabledApps", Json::array({"a", 1}), apps, ""},
        {"apps as a single string", "disabledApps", "a", apps, ""},
        {"apps as an object", "disabledApps", Json({{"a", "b"}}), apps, ""},
        {"apps nested in an array", "disabledApps", Json::array({Json::array({"a"})}), apps, ""},
        {"enabled as null", "enabled", nullptr, enabled, "1"},
        {"enabled as a string", "enabled", "false", enabled, "1"},
        {"automatic tier stored false", "autoModelByRAM", false, autoTier, "0"},
        {"automatic tier as a number", "autoModelByRAM", 0, autoTier, "1"},
        {"clipboard as a number", "useClipboardContext", 1, clipboard, "0"},
        {"screen as a string", "useScreenContext", "yes", screen, "0"},
        {"model as the empty string", "model", "", model, "zuvo"},
        {"model as null", "model", nullptr, model, "zuvo"},
        {"model inside an array", "model", Json::array({"drume"}), model, "zuvo"},
        // Any text is a channel: the updater decides what it means.
        {"channel outside the picker's choices", "updateChannel", "nightly", channel, "nightly"},
        {"channel empty", "updateChannel", "", channel, ""},
        {"profile as an array", "userProfile", Json::array({"a"}), profile, ""},
        // Integers: any 64-bit signed value is kept as it is, nothing is clamped; one past the
        // range, or a number that is not a whole integer, is another kind.
        {"key code at the largest value", "forcePredictKeyCode", std::numeric_limits<std::int64_t>::max(), keyCode,
         "9223372036854775807"},
        {"key code at the smallest value", "forcePredictKeyCode", std::numeric_limits<std::int64_t>::min(), keyCode,
         "-9223372036854775808"},
        {"key code negative", "forcePredictKeyCode", -1, keyCode, "-1"},
        {"key code one past the range", "forcePredictKeyCode", std::uint64_t{1} << 63, keyCode, "53"},
        {"key code at the largest unsigned value", "forcePredictKeyCode", std::numeric_limits<std::uint64_t>::max(),
         keyCode, "53"},
        {"key code as a whole fraction", "forcePredictKeyCode", 49.0, keyCode, "53"},
        {"key code as null", "forcePredictKeyCode", nullptr, keyCode, "53"},
        {"modifiers one past the range", "forcePredictModifiers", std::uint64_t{1} << 63, modifiers, "0"},
        {"modifiers as an object", "forcePredictModifiers", Json({{"shift", true}}), modifiers, "0"},
        {"modifiers as an array", "forcePredictModifiers", Json::array({0x20000}), modifiers, "0"},
        // Keys are matched exactly: another spelling is a missing key.
        {"key under another case", "ForcePredictKeyCode", 49, keyCode, "53"},
        {"key with a trailing space", "enabled ", false, enabled, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        defaults->set(c.key, c.stored);
        auto s = makeStore();
        EXPECT_EQ(c.read(*s), c.expected);
        EXPECT_EQ(defaults->get(c.key), c.stored) << "loading must not rewrite a key";
    }
}

TEST_F(SettingsStoreTest, EverySetWritesItsKeyAndNotifiesEvenWhenTheValueIsUnchanged)
{
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> set;
        const char* key;
        Json expected;
    };
    const Case cases[] = {
        {"enabled to its current value", [](SettingsStore& s) { s.enabled = true; }, "enabled", true},
        {"enabled off", [](SettingsStore& s) { s.enabled = false; }, "enabled", false},
        {"model as its raw name", [](SettingsStore& s) { s.model = ModelChoice::varo; }, "model", "varo"},
        {"model unchanged", [](SettingsStore& s) { s.model = ModelChoice::zuvo; }, "model", "zuvo"},
        {"disabled apps as an array", [](SettingsStore& s) { s.disabledApps = {"com.b", "com.a"}; },
         "disabledApps", Json::array({"com.a", "com.b"})},
        {"disabled apps emptied", [](SettingsStore& s) { s.disabledApps = {}; }, "disabledApps", Json::array()},
        {"profile", [](SettingsStore& s) { s.userProfile = "I am Ana"; }, "userProfile", "I am Ana"},
        {"clipboard", [](SettingsStore& s) { s.useClipboardContext = true; }, "useClipboardContext", true},
        {"screen", [](SettingsStore& s) { s.useScreenContext = true; }, "useScreenContext", true},
        {"activity", [](SettingsStore& s) { s.useActivityContext = false; }, "useActivityContext", false},
        {"channel", [](SettingsStore& s) { s.updateChannel = "stable"; }, "updateChannel", "stable"},
        {"telemetry", [](SettingsStore& s) { s.shareTelemetry = true; }, "shareTelemetry", true},
        {"automatic tier", [](SettingsStore& s) { s.autoModelByRAM = false; }, "autoModelByRAM", false},
        {"key code", [](SettingsStore& s) { s.forcePredictKeyCode = 49; }, "forcePredictKeyCode", 49},
        {"modifiers", [](SettingsStore& s) { s.forcePredictModifiers = 0x40000; }, "forcePredictModifiers", 0x40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        auto s = makeStore();
        const int before = defaults->writeCount();
        c.set(*s);
        EXPECT_EQ(defaults->writeCount(), before + 1);
        EXPECT_EQ(defaults->get(c.key), c.expected);
    }
}

// What names settings by key (a scenario script, the debug window) reaches each one through the
// store's list: the key it is stored under, its value as stored, an assignment that writes it
// through, and a value of another type refused without a write.
TEST_F(SettingsStoreTest, TheListReachesEverySettingByItsStoredKey)
{
    struct Case {
        const char* key;
        SettingType type;
        Json value;
        Json refused;
    };
    const Case cases[] = {
        {"enabled", SettingType::boolean, false, 1},
        {"model", SettingType::tier, "drume", "huge"},
        {"disabledApps", SettingType::textSet, Json::array({"com.a", "com.b"}), Json::array({"com.a", 2})},
        {"userProfile", SettingType::text, "I am Ana", true},
        {"useClipboardContext", SettingType::boolean, true, "yes"},
        {"useScreenContext", SettingType::boolean, true, Json()},
        {"useActivityContext", SettingType::boolean, false, 0},
        {"updateChannel", SettingType::text, "stable", 3},
        {"shareTelemetry", SettingType::boolean, true, "true"},
        {"autoModelByRAM", SettingType::boolean, false, Json::array()},
        {"forcePredictKeyCode", SettingType::integer, 49, 4.5},
        {"forcePredictModifiers", SettingType::integer, 0x40000, "0"},
    };
    auto s = makeStore();
    // Every stored setting and the login item, once each, in the order they are declared.
    ASSERT_EQ(s->list().all().size(), std::size(cases) + 1);
    EXPECT_EQ(s->list().all()[7].key, "launchAtLogin");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const ListedSetting* setting = s->list().find(c.key);
        ASSERT_NE(setting, nullptr);
        EXPECT_EQ(setting->type, c.type);
        int changes = 0;
        Subscription watch = setting->subscribe([&] { ++changes; });
        const int before = defaults->writeCount();
        EXPECT_FALSE(setting->set(c.refused));
        EXPECT_EQ(defaults->writeCount(), before);
        EXPECT_TRUE(setting->set(c.value));
        EXPECT_EQ(defaults->get(c.key), c.value);
        EXPECT_EQ(setting->get(), c.value);
        EXPECT_EQ(changes, 1);
    }
    EXPECT_EQ(s->list().find("wordsToday"), nullptr) << "a count, not a setting";
}

TEST_F(SettingsStoreTest, ObserversSeeTheNewValueWhileStoreAndKeyStillHoldTheOldOne)
{
    auto s = makeStore();
    s->enabled = true;
    struct Seen {
        bool delivered;
        bool inStore;
        Json inKey;
    };
    std::vector<Seen> seen;
    auto sub = s->enabled.subscribe([&](const bool& v) {
        seen.push_back({v, s->enabled(), *defaults->get("enabled")});
    });
    s->enabled = false;
    s->enabled = false;
    ASSERT_EQ(seen.size(), 2u) << "an unchanged value is delivered too";
    EXPECT_TRUE(seen[0].delivered == false && seen[0].inStore == true && seen[0].inKey == Json(true));
    EXPECT_TRUE(seen[1].delivered == false && seen[1].inStore == false && seen[1].inKey == Json(false));
    EXPECT_FALSE(s->enabled());
    EXPECT_EQ(defaults->get("enabled"), Json(false));

    std::vector<std::pair<std::string, std::string>> models; // (delivered, stored then)
    auto modelSub = s->model.subscribe([&](const ModelChoice& m) {
        models.emplace_back(toString(m), defaults->get("model") ? defaults->get("model")->get<std::string>() : "-");
    });
    s->model = ModelChoice::drume;
    EXPECT_EQ(models, (std::vector<std::pair<std::string, std::string>>{{"drume", "-"}}));
}

TEST_F(SettingsStoreTest, SettingsWorkWithTheDebounceAndDeliverLaterAdaptors)
{
    auto s = makeStore();
    std::vector<std::string> debounced;
    auto a = debounce(s->userProfile, Millis(400), [&](const std::string& v) { debounced.push_back(v); });
    std::vector<std::pair<bool, bool>> later; // (delivered, stored when delivered)
    auto b = deliverLater(s->useScreenContext, [&](const bool& v) { later.emplace_back(v, s->useScreenContext()); });

    s->userProfile = "I";
    t.loop.advance(Millis(100));
    s->userProfile = "I am Ana";
    s->useScreenContext = true;
    EXPECT_EQ(defaults->get("userProfile"), Json("I am Ana")) << "the write does not wait for the debounce";
    t.loop.advance(Millis(400));
    EXPECT_EQ(debounced, (std::vector<std::string>{"I am Ana"}));
    EXPECT_EQ(later, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

TEST_F(SettingsStoreTest, LegacyTotalIsMigratedExactlyOnce)
{
    struct Case {
        const char* name;
        Json legacy;
        Json base;
        Json migrated;
        std::int64_t expectedSaved;
    };
    const Case cases[] = {
        {"first start takes the legacy total over", 1234, nullptr, nullptr, 1234},
        {"legacy total adds to an existing base", 5, 10, nullptr, 15},
        {"already migrated: legacy ignored", 1234, 1234, true, 1234},
        {"flag of another kind does not count as done", 7, nullptr, "true", 7},
        {"no legacy total", nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        if (!c.legacy.is_null())
            defaults->set("wordsSaved", c.legacy);
        if (!c.base.is_null())
            defaults->set("wordsSavedBase", c.base);
        if (!c.migrated.is_null())
            defaults->set("wordsSavedMigrated", c.migrated);

        auto first = makeStore();
        EXPECT_EQ(first->wordsSaved(), c.expectedSaved);
        EXPECT_EQ(defaults->get("wordsSavedBase"), Json(c.expectedSaved));
        EXPECT_EQ(defaults->get("wordsSavedMigrated"), Json(true));
        first.reset();

        auto second = makeStore();
        EXPECT_EQ(second->wordsSaved(), c.expectedSaved) << "the next start must not add it again";
        if (!c.legacy.is_null()) {
            EXPECT_EQ(defaults->get("wordsSaved"), c.legacy) << "the legacy key stays untouched";
        }
    }
}

TEST_F(SettingsStoreTest, AddingNothingOrANegativeCountChangesAndStoresNothing)
{
    at(test::localTime(2026, 3, 4, 12));
    auto s = makeStore();
    s->addWordsSaved(4);
    int notified = 0;
    auto sub = s->wordsSaved.subscribe([&](const std::int64_t&) { ++notified; });
    const int writes = defaults->writeCount();
    for (std::int64_t n : {0, -3}) {
        SCOPED_TRACE(n);
        s->addWordsSaved(n);
        EXPECT_EQ(defaults->writeCount(), writes);
        EXPECT_EQ(notified, 0);
        EXPECT_EQ(s->wordsSaved(), 4);
    }
}

TEST_F(SettingsStoreTest, CountersArePublishedInOrderAndAgreeWithTheDailyCounts)
{
    at(test::localTime(2026, 3, 4, 12));
    auto s = makeStore();
    std::vector<std::string> order;
    auto a = s->wordsToday.subscribe([&](const std::int64_t&) { order.push_back("today"); });
    auto b = s->wordsThisWeek.subscribe([&](const std::int64_t&) { order.push_back("week"); });
    auto c = s->wordsThisMonth.subscribe([&](const std::int64_t&) { order.push_back("month"); });
    std::int64_t sumWhenNotified = -1;
    auto d = s->wordsSaved.subscribe([&](const std::int64_t& v) {
        order.push_back("all");
        std::int64_t sum = s->allTimeBase();
        for (const auto& [key, count] : s->dailyWords())
            sum += count;
        sumWhenNotified = sum;
        EXPECT_EQ(v, sum);
    });
    s->addWordsSaved(3);
    EXPECT_EQ(order, (std::vector<std::string>{"today", "week", "month", "all"}));
    EXPECT_EQ(sumWhenNotified, 3);
    EXPECT_EQ(dailyObject(), Json({{"2026-03-04", 3}}));
}

TEST_F(SettingsStoreTest, KeyThatNamesNoDayCountsOnlyTowardAllTimeAndIsFoldedNextTime)
{
    at(test::localTime(2026, 3, 4, 12));
    defaults->set("dailyWords", Json({{"junk", 7}, {"2026-03-04", 3}}).dump());
    auto s = makeStore();
    EXPECT_EQ(s->wordsSaved(), 10);
    EXPECT_EQ(s->wordsToday(), 3);
    EXPECT_EQ(s->wordsThisMonth(), 3);
    EXPECT_EQ(s->allTimeBase(), 0) << "loading does not fold";

    s->addWordsSaved(1);
    EXPECT_EQ(s->allTimeBase(), 7);
    EXPECT_EQ(defaults->get("wordsSavedBase"), Json(7));
    EXPECT_EQ(dailyObject(), Json({{"2026-03-04", 4}}));
    EXPECT_EQ(s->wordsSaved(), 11);
}

TEST_F(SettingsStoreTest, DayKeysOutsideTheClocksRangeCountOnlyTowardAllTime)
{
    at(test::localTime(2026, 3, 4, 12));
    defaults->set("dailyWords", Json({{"0028-15-02", 7}, {"3000-01-01", 5}, {"2026-03-04", 3}}).dump());
    auto s = makeStore();
    EXPECT_EQ(s->wordsSaved(), 15);
    EXPECT_EQ(s->wordsToday(), 3) << "a day far in the future would otherwise count as today";
    EXPECT_EQ(s->wordsThisMonth(), 3);

    s->addWordsSaved(1);
    EXPECT_EQ(s->allTimeBase(), 12);
    EXPECT_EQ(dailyObject(), Json({{"2026-03-04", 4}}));
    EXPECT_EQ(s->wordsSaved(), 16);
}

TEST_F(SettingsStoreTest, DayKeysParseAsTheStartOfTheirDay)
{
    LocalCalendar cal(kMonday);
    struct Case {
        const char* key;
        std::optional<WallTime> expected;
    };
    const Case cases[] = {
        {"2025-03-07", test::localTime(2025, 3, 7)},
        {"2025-3-7", test::localTime(2025, 3, 7)},
        {"-2025--03-07-", test::localTime(2025, 3, 7)},
        {"2025-x-03-07", test::localTime(2025, 3, 7)},
        {"2026-03-29", test::localTime(2026, 3, 29)},
        {"2025-13-01", test::localTime(2026, 1, 1)},
        {"2024-02-29", test::localTime(2024, 2, 29)},
        {"2025-02-29", test::localTime(2025, 3, 1)},
        {"2025-03-00", test::localTime(2025, 2, 28)},
        {"junk", std::nullopt},
        {"", std::nullopt},
        {"2025-03", std::nullopt},
        {"2025-03-07-01", std::nullopt},
        {"2025-03-07T", std::nullopt},
        {"99999999999999999999-01-01", std::nullopt},
        // Dates the nanosecond clock cannot hold name no day, however they were written.
        {"0028-15-02", std::nullopt},
        {"1677-12-31", std::nullopt},
        {"2262-01-01", std::nullopt},
        {"2261-13-01", std::nullopt},
        {"1678-01-00", std::nullopt},
        {"999999-01-01", std::nullopt},
        {"1678-01-01", test::localTime(1678, 1, 1)},
        {"2261-12-31", test::localTime(2261, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cal.date(c.key), c.expected);
        // The date of a key (used for comparisons) is the date its start falls on.
        EXPECT_EQ(cal.day(c.key), c.expected ? cal.day(*c.expected) : std::nullopt);
    }
    EXPECT_EQ(cal.dayKey(test::localTime(2025, 3, 7, 23, 59, 59)), "2025-03-07");
    EXPECT_EQ(cal.dayKey(test::localTime(2026, 10, 25, 2, 30)), "2026-10-25");
}

TEST_F(SettingsStoreTest, DaysFrom420DaysBackAreFoldedOnlyWhenTheirStartIsBeforeTheCutoff)
{
    struct Case {
        const char* name;
        WallTime now;
        const char* day420;
        const char* day419;
        bool folds420;
    };
    const Case cases[] = {
        {"after midnight, winter", test::localTime(2026, 3, 2, 0, 0, 1), "2025-01-06", "2025-01-07", true},
        {"exactly midnight, winter", test::localTime(2026, 3, 2), "2025-01-06", "2025-01-07", false},
        {"after midnight across a daylight-saving change", test::localTime(2026, 10, 26, 0, 30), "2025-09-01",
         "2025-09-02", true},
        {"exactly midnight across a daylight-saving change", test::localTime(2026, 10, 26), "2025-09-01",
         "2025-09-02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        defaults->set("dailyWords", Json({{c.day420, 5}, {c.day419, 2}}).dump());
        at(c.now);
        auto s = makeStore();
        s->addWordsSaved(1);
        const Json stored = dailyObject();
        EXPECT_EQ(stored.contains(c.day420), !c.folds420);
        EXPECT_TRUE(stored.contains(c.day419));
        EXPECT_EQ(s->allTimeBase(), c.folds420 ? 5 : 0);
        EXPECT_EQ(s->wordsSaved(), 8);
    }
}

TEST_F(SettingsStoreTest, TodayWeekAndMonthFollowTheLocalCalendarAndTheFirstWeekday)
{
    // 2026-03-01 is a Sunday; 2026-10-25 is the Sunday the clocks go back.
    struct Case {
        const char* name;
        int firstWeekday;
        WallTime now;
        Json daily;
        std::int64_t today, week, month, all;
    };
    const Json early = {{"2026-02-28", 7}, {"2026-03-01", 5}, {"2026-03-02", 2}};
    const Json autumn = {{"2026-10-24", 1}, {"2026-10-25", 10}, {"2026-10-31", 100}};
    const Case cases[] = {
        {"monday-first week starts today", kMonday, test::localTime(2026, 3, 2, 12), early, 2, 2, 7, 14},
        {"sunday-first week includes sunday", kSunday, test::localTime(2026, 3, 2, 12), early, 2, 7, 7, 14},
        {"saturday-first week reaches into february", kSaturday, test::localTime(2026, 3, 2, 12), early, 2, 14, 7, 14},
        {"week starting across a daylight-saving change", kSunday, test::localTime(2026, 10, 31, 12), autumn, 100, 110, 111, 111},
        {"monday-first in the same week", kMonday, test::localTime(2026, 10, 31, 12), autumn, 100, 100, 111, 111},
        {"a future day counts as today, week and month", kMonday, test::localTime(2026, 3, 2, 12),
         Json({{"2026-03-09", 4}}), 4, 4, 4, 4},
        {"last year's day counts only all time", kMonday, test::localTime(2026, 3, 2, 12),
         Json({{"2025-03-02", 9}}), 0, 0, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        defaults->set("dailyWords", c.daily.dump());
        at(c.now);
        auto s = makeStore(c.firstWeekday);
        EXPECT_EQ(s->wordsToday(), c.today);
        EXPECT_EQ(s->wordsThisWeek(), c.week);
        EXPECT_EQ(s->wordsThisMonth(), c.month);
        EXPECT_EQ(s->wordsSaved(), c.all);
    }
}

TEST_F(SettingsStoreTest, CountersRollOverAtMidnightWithOrWithoutANewWord)
{
    // Sunday 2026-03-01 shortly before midnight, Monday-first calendar.
    at(test::localTime(2026, 3, 1, 23, 59));
    auto s = makeStore(kMonday);
    s->addWordsSaved(5);
    EXPECT_EQ(s->wordsToday(), 5);
    EXPECT_EQ(s->wordsThisWeek(), 5);
    EXPECT_EQ(s->wordsThisMonth(), 5);

    t.clock->advance(std::chrono::minutes(2)); // Monday: a new day and a new week
    s->recompute();
    EXPECT_EQ(s->wordsToday(), 0);
    EXPECT_EQ(s->wordsThisWeek(), 0);
    EXPECT_EQ(s->wordsThisMonth(), 5);

    s->addWordsSaved(2);
    EXPECT_EQ(s->wordsToday(), 2) << "the first word of a new day restarts today's count";
    EXPECT_EQ(s->wordsThisWeek(), 2);
    EXPECT_EQ(s->wordsThisMonth(), 7);
    EXPECT_EQ(s->wordsSaved(), 7);
    EXPECT_EQ(dailyObject(), Json({{"2026-03-01", 5}, {"2026-03-02", 2}}));
}

TEST_F(SettingsStoreTest, UndecodableDailyCountsGiveNoCountsAndStayUntilReplaced)
{
    struct Case {
        const char* name;
        Json stored;
    };
    const Case cases[] = {
        {"not json", "{not json"},
        {"json but not an object", "[1,2]"},
        {"a count that is not an integer", R"({"2026-03-04": 1.5, "2026-03-03": 2})"},
        {"a count that is a string", R"({"2026-03-04": "3"})"},
        {"stored as another kind", Json::object({{"2026-03-04", 3}})},
        {"nested past the reader's depth limit", std::string(300, '[') + std::string(300, ']')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = std::make_shared<sim::MemoryDefaultsStore>();
        defaults->set("dailyWords", c.stored);
        defaults->set("wordsSaved", 40);
        at(test::localTime(2026, 3, 4, 12));
        auto s = makeStore();
        EXPECT_TRUE(s->dailyWords().empty());
        EXPECT_EQ(s->wordsSaved(), 40) << "the base and the migration are not affected";
        EXPECT_EQ(defaults->get("dailyWords"), c.stored);
        s->addWordsSaved(1);
        EXPECT_EQ(dailyObject(), Json({{"2026-03-04", 1}}));
    }
}

TEST_F(SettingsStoreTest, InstallIdIsMadeOnceAndAStoredValueIsReturnedUnchanged)
{
    auto s = makeStore();
    const std::string first = s->installID();
    EXPECT_TRUE(Uuid::isValid(first));
    EXPECT_EQ(first, s->installID());
    EXPECT_EQ(defaults->get("installID"), Json(first));
    EXPECT_EQ(makeStore()->installID(), first);

    defaults->set("installID", "not-a-uuid");
    EXPECT_EQ(s->installID(), "not-a-uuid");

    defaults->set("installID", 12);
    const std::string replaced = s->installID();
    EXPECT_TRUE(Uuid::isValid(replaced)) << "a value of another kind is no identifier";
    EXPECT_EQ(s->installID(), replaced);
}

TEST_F(SettingsStoreTest, LaunchAtLoginMirrorsTheSystemAndDrivesTheLoginItem)
{
    struct Case {
        const char* name;
        LoginItemStatus system;
        bool refuses;
        bool set;
        int registerCalls, unregisterCalls;
        std::vector<bool> delivered;
        bool finalValue;
        bool logged;
    };
    const Case cases[] = {
        {"same as the system: no call", LoginItemStatus::enabled, false, true, 0, 0, {true}, true, false},
        {"same as the system, off", LoginItemStatus::notRegistered, false, false, 0, 0, {false}, false, false},
        {"switch on registers", LoginItemStatus::notRegistered, false, true, 1, 0, {true}, true, false},
        {"switch off unregisters", LoginItemStatus::enabled, false, false, 0, 1, {false}, false, false},
        {"refused registration republishes the real status", LoginItemStatus::notRegistered, true, true,
         1, 0, {true, false}, false, true},
        {"refused removal republishes the real status", LoginItemStatus::enabled, true, false, 0, 1,
         {false, true}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<sim::CapturedSystemLog>();
        Platform::current().systemLog = log;
        loginItems = std::make_shared<sim::SimulatedLoginItems>();
        loginItems->setStatus(c.system);
        loginItems->setRefusesChanges(c.refuses);
        auto s = makeStore();
        EXPECT_EQ(s->launchAtLogin(), c.system == LoginItemStatus::enabled);
        std::vector<bool> delivered;
        auto sub = s->launchAtLogin.subscribe([&](const bool& v) { delivered.push_back(v); });
        const int writes = defaults->writeCount();

        s->launchAtLogin = c.set;
        EXPECT_EQ(loginItems->registerCalls(), c.registerCalls);
        EXPECT_EQ(loginItems->unregisterCalls(), c.unregisterCalls);
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_EQ(s->launchAtLogin(), c.finalValue);
        EXPECT_EQ(defaults->writeCount(), writes) << "launch at login has no key";
        const auto entries = log->entries();
        ASSERT_EQ(entries.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            EXPECT_EQ(entries[0].message.rfind("Tarno: login item toggle failed: ", 0), 0u) << entries[0].message;
        }
    }
}

TEST_F(SettingsStoreTest, SharedInstanceComesFromThePlatformAndResets)
{
    Platform::current().defaults->set("model", "varo");
    EXPECT_EQ(SettingsStore::shared().model(), ModelChoice::varo);
    SettingsStore::shared().model = ModelChoice::drume;
    SettingsStore::resetShared();
    EXPECT_EQ(SettingsStore::shared().model(), ModelChoice::drume);
    SettingsStore::resetShared();
}

} // namespace
} // namespace veln
