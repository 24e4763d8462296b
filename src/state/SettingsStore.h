// Every user setting, each backed by a user-defaults key, loaded once at creation and written back
// at each assignment; plus the words-saved statistics and the install identifier. Launch at login
// is a setting here but not stored: it mirrors the platform's login-item status. The process-wide
// instance is SettingsStore::shared(); tests may build their own. Main thread only.
#pragma once

#include "state/LocalCalendar.h"
#include "state/OwnerPublished.h"
#include "state/SettingsList.h"
#include "state/StoredSetting.h"
#include "platform/DefaultsStore.h"
#include "platform/LoginItems.h"
#include "state/ModelChoice.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace veln {

class SettingsStore {
    // First, since members are built in order: each setting below reads its key from here as it is built.
    std::shared_ptr<DefaultsStore> m_d;
    std::shared_ptr<LoginItems> m_loginItems;
    // Before the settings too: each enters it as it is built.
    SettingsList m_list;

public:
    // Built on first use from the installed platform (defaults, login items) and the calendar of
    // the user's locale.
    static SettingsStore& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    // Loads every setting from `defaults`, runs the one-time migration of the legacy total and
    // computes the counters for the main loop's current time.
    SettingsStore(std::shared_ptr<DefaultsStore> defaults, std::shared_ptr<LoginItems> loginItems,
                  LocalCalendar calendar);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Each stored setting is declared once, here: its type, its key, its default (taken when the
    // key is absent or holds another kind) and, for an integer, its bounds; it enters list() as
    // it is built. Observers get each new
    // value (also an unchanged one) before the store holds it; then the value is stored, then
    // written to its key.
    StoredSetting<bool> enabled{m_list, *m_d, "enabled", true};
    StoredSetting<ModelChoice> model{m_list, *m_d, "model", ModelChoice::zuvo};
    StoredSetting<std::set<std::string>> disabledApps{m_list, *m_d, "disabledApps", {}};
    StoredSetting<std::string> userProfile{m_list, *m_d, "userProfile", ""};
    StoredSetting<bool> useClipboardContext{m_list, *m_d, "useClipboardContext", false};
    StoredSetting<bool> useScreenContext{m_list, *m_d, "useScreenContext", false};
    StoredSetting<bool> useActivityContext{m_list, *m_d, "useActivityContext", true};
    // Not stored: starts as the login-item status; a change the system does not already report
    // registers or unregisters the login item.
    StoredSetting<bool> launchAtLogin{m_list, "launchAtLogin", systemLaunchesAtLogin(),
                                      [this](const bool& v) { writeLoginItem(v); }};
    StoredSetting<std::string> updateChannel{m_list, *m_d, "updateChannel", "beta"};
    OwnerPublished<std::int64_t, SettingsStore> wordsToday{0};
    OwnerPublished<std::int64_t, SettingsStore> wordsThisWeek{0};
    OwnerPublished<std::int64_t, SettingsStore> wordsThisMonth{0};
    OwnerPublished<std::int64_t, SettingsStore> wordsSaved{0};
    StoredSetting<bool> shareTelemetry{m_list, *m_d, "shareTelemetry", false};
    StoredSetting<bool> autoModelByRAM{m_list, *m_d, "autoModelByRAM", true};
    StoredSetting<std::int64_t> forcePredictKeyCode{m_list, *m_d, "forcePredictKeyCode", 53}; // Esc
    StoredSetting<std::int64_t> forcePredictModifiers{m_list, *m_d, "forcePredictModifiers", 0};

    // Every setting above, in their order, by key (the one not stored under "launchAtLogin").
    const SettingsList& list() const { return m_list; }

    // The install identifier: the stored text unchanged when there is one, else a new UUID that
    // is stored and kept from then on.
    std::string installID();

    // Adds n accepted words to today's count, folds days older than 420 days into the all-time
    // base, stores the per-day counts and recomputes. n <= 0 does nothing.
    void addWordsSaved(std::int64_t n);
    // Recomputes today, this week, this month and all time for the current moment, so the counters
    // roll over without a new word.
    void recompute();

    const std::map<std::string, std::int64_t>& dailyWords() const { return m_dailyWords; }
    std::int64_t allTimeBase() const { return m_allTimeBase; }
    const LocalCalendar& calendar() const { return m_calendar; }

private:
    void migrateLegacyTotal();
    void persistDaily();
    void writeLoginItem(bool wanted);
    bool systemLaunchesAtLogin() const;

    LocalCalendar m_calendar;
    std::map<std::string, std::int64_t> m_dailyWords;
    std::int64_t m_allTimeBase = 0;
};

} // namespace veln
