// The application's status-bar item and its menu: the words saved today, the enable switch, and
// the items whose callbacks the application delegate installs. It follows SettingsStore's
// `enabled` and `wordsToday`. Made once by the normal launch (use create()); main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Published.h"
#include "platform/StatusBar.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veln {

class MenuBarController {
public:
    static std::shared_ptr<MenuBarController> create();

    MenuBarController(const MenuBarController&) = delete;
    MenuBarController& operator=(const MenuBarController&) = delete;

    // Redraws the item's button from the enabled state.
    void updateButtonImage();
    // Builds a new menu from the current state and sets it on the item.
    void rebuildMenu();

    // Menu actions.
    void toggleTapped();
    void settingsTapped();
    void debugTapped();
    void aboutTapped();
    void checkUpdatesTapped();
    void quitTapped();

    // The first menu line: "✨ 3 words saved today" (singular for exactly one).
    static std::string wordsSavedTitle(std::int64_t count);

    const std::shared_ptr<StatusItem>& statusItem() const { return m_statusItem; }

    // Installed by the application delegate right after creation.
    std::function<void(bool)> onToggle;
    std::function<void()> onQuit;
    std::function<void()> onSettings;
    std::function<void()> onDebug;
    std::function<void()> onAbout;
    std::function<void()> onCheckUpdates;

private:
    MenuBarController() = default;
    void subscribe();

    std::shared_ptr<StatusItem> m_statusItem;
    std::vector<Subscription> m_subscriptions;
    std::int64_t m_lastWordsToday = 0;
    // Last: menu actions and late deliveries do nothing once the controller is gone.
    AliveToken m_alive;
};

} // namespace veln
