#include "state/SettingsStore.h"

#include "base/SharedInstance.h"
#include "base/Json.h"
#include "state/LoginItem.h"
#include "base/MainLoop.h"
#include "base/Uuid.h"
#include "platform/Platform.h"

#include <limits>

namespace veln {

namespace {

SharedInstance<SettingsStore> g_sharedSettingsStore;
using JsonValue = nlohmann::json;

// The keys of the counts and the install identifier; the settings name theirs where they are declared.
constexpr const char* kDailyWordsKey = "dailyWords";
constexpr const char* kAllTimeBaseKey = "wordsSavedBase";
constexpr const char* kMigratedKey = "wordsSavedMigrated";
constexpr const char* kLegacyTotalKey = "wordsSaved"; // an earlier version's total, read once, never written
constexpr const char* kInstallIDKey = "installID";
constexpr int kDaysKept = 420;

// Corrupt or hostile stored counts must not overflow the sums.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// The integer under `key`, or 0 when it is absent or of another kind.
std::int64_t storedCount(const DefaultsStore& d, const std::string& key)
{
    const auto v = d.get(key);
    return v ? SettingCodec<std::int64_t>::read(*v).value_or(0) : 0;
}

// The per-day counts are kept as the JSON text of an object from day key to count. Anything that
// does not decode completely gives no counts.
std::map<std::string, std::int64_t> decodeDaily(const DefaultsStore& d)
{
    auto v = d.get(kDailyWordsKey);
    if (!v || !v->is_string())
        return {};
    // The checked reader: a deeply nested text is refused before it costs memory at every launch.
    const auto parsed = Json::parse(v->get<std::string>());
    if (!parsed || !parsed->is_object())
        return {};
    std::map<std::string, std::int64_t> out;
    for (const auto& [key, count] : parsed->items()) {
        auto n = SettingCodec<std::int64_t>::read(count);
        if (!n)
            return {};
        out[key] = *n;
    }
    return out;
}

} // namespace

SettingsStore& SettingsStore::shared()
{
    return g_sharedSettingsStore.get([] {
        auto& platform = Platform::current();
        return std::make_unique<SettingsStore>(platform.defaults, platform.loginItems, LocalCalendar::forLocale());
    });
}

void SettingsStore::resetShared()
{
    g_sharedSettingsStore.reset();
}

SettingsStore::SettingsStore(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<LoginItems> loginItems,
                             LocalCalendar calendar)
    : m_d(std::move(defaults))
    , m_loginItems(std::move(loginItems))
    , m_calendar(calendar)
    , m_dailyWords(decodeDaily(*m_d))
    , m_allTimeBase(storedCount(*m_d, kAllTimeBaseKey))
{
    migrateLegacyTotal();
    recompute();
}

// The total of an earlier version is taken over once; the flag keeps it from being counted again,
// and the legacy key itself is left alone.
void SettingsStore::migrateLegacyTotal()
{
    const auto migrated = m_d->get(kMigratedKey);
    if (migrated && SettingCodec<bool>::read(*migrated).value_or(false))
        return;
    m_allTimeBase = saturatingAdd(m_allTimeBase, storedCount(*m_d, kLegacyTotalKey));
    m_d->set(kAllTimeBaseKey, m_allTimeBase);
    m_d->set(kMigratedKey, true);
}

bool SettingsStore::systemLaunchesAtLogin() const
{
    return m_loginItems && m_loginItems->status() == LoginItemStatus::enabled;
}

void SettingsStore::writeLoginItem(bool wanted)
{
    if (wanted == systemLaunchesAtLogin())
        return;
    if (m_loginItems)
        LoginItem::setEnabled(*m_loginItems, wanted);
    else
        LoginItem::setEnabled(wanted);
    // A refused change must not leave the switch claiming it worked: show what the system says.
    const bool actual = systemLaunchesAtLogin();
    if (actual != wanted)
        launchAtLogin = actual;
}

std::string SettingsStore::installID()
{
    VELN_ASSERT_MAIN();
    if (auto stored = m_d->get(kInstallIDKey); stored && stored->is_string())
        return stored->get<std::string>();
    std::string id = Uuid::make();
    m_d->set(kInstallIDKey, id);
    return id;
}

void SettingsStore::addWordsSaved(std::int64_t n)
{
    VELN_ASSERT_MAIN();
    if (n <= 0)
        return;
    const std::string key = m_calendar.dayKey(MainLoop::main().clock().wallNow());
    m_dailyWords[key] = saturatingAdd(m_dailyWords[key], n);
    persistDaily();
    recompute();
}

void SettingsStore::persistDaily()
{
    const WallTime now = MainLoop::main().clock().wallNow();
    // A day is old when its start lies before the cutoff (the same time of day 420 calendar days
    // back). Comparing dates is the same test without a time-zone conversion per key: a day before
    // the cutoff's date is old, a later one is not, and the cutoff's own day only when the cutoff
    // lies after that day's start (so a call exactly at midnight keeps it).
    const auto cutoff = m_calendar.addingDays(now, -kDaysKept);
    std::optional<LocalCalendar::Day> cutoffDay;
    bool cutoffAfterItsDayStart = false;
    if (cutoff) {
        cutoffDay = m_calendar.day(*cutoff);
        const auto start = m_calendar.startOfDay(*cutoff);
        cutoffAfterItsDayStart = start && *start < *cutoff;
    }
    auto isOld = [&](const std::string& key) {
        const auto day = m_calendar.day(key);
        if (!day)
            return true; // a key that names no day counts as the distant past
        if (!cutoffDay)
            return false; // no cutoff: the distant past, before every day
        return *day < *cutoffDay || (*day == *cutoffDay && cutoffAfterItsDayStart);
    };

    std::int64_t folded = 0;
    bool anyOld = false;
    for (auto it = m_dailyWords.begin(); it != m_dailyWords.end();) {
        if (isOld(it->first)) {
            folded = saturatingAdd(folded, it->second);
            anyOld = true;
            it = m_dailyWords.erase(it);
        } else {
            ++it;
        }
    }
    if (anyOld) {
        m_allTimeBase = saturatingAdd(m_allTimeBase, folded);
        m_d->set(kAllTimeBaseKey, m_allTimeBase);
    }

    std::string text;
    try {
        text = JsonValue(m_dailyWords).dump();
    } catch (const JsonValue::exception&) {
        return; // the previously stored counts stay
    }
    m_d->set(kDailyWordsKey, text);
}

void SettingsStore::recompute()
{
    VELN_ASSERT_MAIN();
    const WallTime now = MainLoop::main().clock().wallNow();
    // Days are compared as dates: a later date always starts later, so "on or after the start of
    // the week" is "on or after the week's first date".
    const auto today = m_calendar.day(now);
    auto dayOf = [&](std::optional<WallTime> start) -> std::optional<LocalCalendar::Day> {
        if (!start)
            return today; // no interval from the calendar: that start is today
        return m_calendar.day(*start);
    };
    const auto weekStart = dayOf(m_calendar.startOfWeek(now));
    const auto monthStart = dayOf(m_calendar.startOfMonth(now));

    std::int64_t day = 0, week = 0, month = 0, all = 0;
    for (const auto& [key, count] : m_dailyWords) {
        all = saturatingAdd(all, count);
        const auto date = m_calendar.day(key);
        if (!date)
            continue;
        if (monthStart && *date >= *monthStart)
            month = saturatingAdd(month, count);
        if (weekStart && *date >= *weekStart)
            week = saturatingAdd(week, count);
        if (today && *date >= *today)
            day = saturatingAdd(day, count);
    }
    wordsToday = day;
    wordsThisWeek = week;
    wordsThisMonth = month;
    wordsSaved = saturatingAdd(m_allTimeBase, all);
}

} // namespace veln
