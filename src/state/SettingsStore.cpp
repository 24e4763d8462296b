#include "state/SettingsStore.h"

#include "base/SharedInstance.h"
#include "base/Json.h"
#include "state/LoginItem.h"
#include "base/MainLoop.h"
#include "base/Uuid.h"
#include "platform/Platform.h"

#include <limits>
#include <vector>

namespace veln {

namespace {

SharedInstance<SettingsStore> g_sharedSettingsStore;
using JsonValue = nlohmann::json;

constexpr std::int64_t kDefaultForcePredictKeyCode = 53; // Esc
constexpr int kDaysKept = 420;

// Corrupt or hostile stored counts must not overflow the sums.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::optional<std::int64_t> asInt64(const JsonValue& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

// Each reader gives the default for an absent key and for a value of another kind.
bool boolOr(const DefaultsStore& d, const std::string& key, bool fallback)
{
    auto v = d.get(key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::int64_t intOr(const DefaultsStore& d, const std::string& key, std::int64_t fallback)
{
    auto v = d.get(key);
    if (!v)
        return fallback;
    return asInt64(*v).value_or(fallback);
}

std::string stringOr(const DefaultsStore& d, const std::string& key, const std::string& fallback)
{
    auto v = d.get(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::set<std::string> stringSet(const DefaultsStore& d, const std::string& key)
{
    std::set<std::string> out;
    auto v = d.get(key);
    if (!v || !v->is_array())
        return out;
    for (const auto& item : *v) {
        // An array with anything but strings is not a string array: no set at all.
        if (!item.is_string())
            return {};
        out.insert(item.get<std::string>());
    }
    return out;
}

// The per-day counts are kept as the JSON text of an object from day key to count. Anything that
// does not decode completely gives no counts.
std::map<std::string, std::int64_t> decodeDaily(const DefaultsStore& d)
{
    auto v = d.get("dailyWords");
    if (!v || !v->is_string())
        return {};
    // The checked reader: a deeply nested text is refused before it costs memory at every launch.
    const auto parsed = Json::parse(v->get<std::string>());
    if (!parsed || !parsed->is_object())
        return {};
    std::map<std::string, std::int64_t> out;
    for (const auto& [key, count] : parsed->items()) {
        auto n = asInt64(count);
        if (!n)
            return {};
        out[key] = *n;
    }
    return out;
}

} // namespace

struct SettingsStore::Loaded {
    bool enabled = true;
    ModelChoice model = ModelChoice::zuvo;
    std::set<std::string> disabledApps;
    std::string userProfile;
    bool shareTelemetry = false;
    bool useClipboardContext = false;
    bool useScreenContext = false;
    bool useActivityContext = true;
    bool launchAtLogin = false;
    std::string updateChannel = "beta";
    bool autoModelByRAM = true;
    std::int64_t forcePredictKeyCode = kDefaultForcePredictKeyCode;
    std::int64_t forcePredictModifiers = 0;
    std::map<std::string, std::int64_t> dailyWords;
    std::int64_t allTimeBase = 0;
};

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

SettingsStore::Loaded SettingsStore::load(DefaultsStore& d, const LoginItems* loginItems)
{
    Loaded l;
    l.enabled = boolOr(d, "enabled", true);
    l.model = modelChoiceFromString(stringOr(d, "model", "")).value_or(ModelChoice::zuvo);
    l.disabledApps = stringSet(d, "disabledApps");
    l.userProfile = stringOr(d, "userProfile", "");
    l.shareTelemetry = boolOr(d, "shareTelemetry", false);
    l.useClipboardContext = boolOr(d, "useClipboardContext", false);
    l.useScreenContext = boolOr(d, "useScreenContext", false);
    l.useActivityContext = boolOr(d, "useActivityContext", true);
    l.launchAtLogin = loginItems && loginItems->status() == LoginItemStatus::enabled;
    l.updateChannel = stringOr(d, "updateChannel", "beta");
    l.autoModelByRAM = boolOr(d, "autoModelByRAM", true);
    l.forcePredictKeyCode = intOr(d, "forcePredictKeyCode", kDefaultForcePredictKeyCode);
    l.forcePredictModifiers = intOr(d, "forcePredictModifiers", 0);
    l.dailyWords = decodeDaily(d);
    l.allTimeBase = intOr(d, "wordsSavedBase", 0);
    // The total of an earlier version is taken over once; the flag keeps it from being counted
    // again, and the legacy key itself is left alone.
    if (!boolOr(d, "wordsSavedMigrated", false)) {
        l.allTimeBase = saturatingAdd(l.allTimeBase, intOr(d, "wordsSaved", 0));
        d.set("wordsSavedBase", l.allTimeBase);
        d.set("wordsSavedMigrated", true);
    }
    return l;
}

SettingsStore::SettingsStore(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<LoginItems> loginItems,
                             LocalCalendar calendar)
    : SettingsStore(defaults, loginItems, calendar, load(*defaults, loginItems.get()))
{
}

SettingsStore::SettingsStore(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<LoginItems> loginItems,
                             LocalCalendar calendar, Loaded l)
    : enabled(l.enabled, [this](const bool& v) { m_d->set("enabled", v); })
    , model(l.model, [this](const ModelChoice& v) { m_d->set("model", std::string(toString(v))); })
    , disabledApps(std::move(l.disabledApps),
                   [this](const std::set<std::string>& v) { m_d->set("disabledApps", JsonValue(v)); })
    , userProfile(std::move(l.userProfile), [this](const std::string& v) { m_d->set("userProfile", v); })
    , useClipboardContext(l.useClipboardContext,
                          [this](const bool& v) { m_d->set("useClipboardContext", v); })
    , useScreenContext(l.useScreenContext, [this](const bool& v) { m_d->set("useScreenContext", v); })
    , useActivityContext(l.useActivityContext,
                         [this](const bool& v) { m_d->set("useActivityContext", v); })
    , launchAtLogin(l.launchAtLogin, [this](const bool& v) { writeLoginItem(v); })
    , updateChannel(std::move(l.updateChannel), [this](const std::string& v) { m_d->set("updateChannel", v); })
    , wordsToday(0)
    , wordsThisWeek(0)
    , wordsThisMonth(0)
    , wordsSaved(0)
    , shareTelemetry(l.shareTelemetry, [this](const bool& v) { m_d->set("shareTelemetry", v); })
    , autoModelByRAM(l.autoModelByRAM, [this](const bool& v) { m_d->set("autoModelByRAM", v); })
    , forcePredictKeyCode(l.forcePredictKeyCode,
                          [this](const std::int64_t& v) { m_d->set("forcePredictKeyCode", v); })
    , forcePredictModifiers(l.forcePredictModifiers,
                            [this](const std::int64_t& v) { m_d->set("forcePredictModifiers", v); })
    , m_d(std::move(defaults))
    , m_loginItems(std::move(loginItems))
    , m_calendar(calendar)
    , m_dailyWords(std::move(l.dailyWords))
    , m_allTimeBase(l.allTimeBase)
{
    recompute();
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
    if (auto stored = m_d->get("installID"); stored && stored->is_string())
        return stored->get<std::string>();
    std::string id = Uuid::make();
    m_d->set("installID", id);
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
        m_d->set("wordsSavedBase", m_allTimeBase);
    }

    std::string text;
    try {
        text = JsonValue(m_dailyWords).dump();
    } catch (const JsonValue::exception&) {
        return; // the previously stored counts stay
    }
    m_d->set("dailyWords", text);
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
