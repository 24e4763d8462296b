// The status bar of an X11 session: every item the application makes is also published as a
// StatusNotifierItem (through libayatana-appindicator3) whose menu, exported on D-Bus, is the
// item's menu, rebuilt whenever the application sets one. The items themselves stay with the bar
// it wraps, so the desktop in the browser shows the same menu, which is where it stays reachable
// when the session has no tray host. Main thread; the bus's calls are dispatched there by the
// accessibility bus's GLib pump, which it keeps alive.
#pragma once

#include "platform/StatusBar.h"

#include <functional>
#include <memory>
#include <vector>

namespace veln {
class Accessibility;
}

namespace veln::x11 {

class X11StatusBar final : public StatusBar {
public:
    // Null when the toolkit cannot open the display. `bar` keeps the items; `accessibility` is the
    // session's bus, whose pump runs the toolkit's and D-Bus's events.
    static std::shared_ptr<X11StatusBar> create(std::shared_ptr<StatusBar> bar, std::shared_ptr<Accessibility> accessibility);
    ~X11StatusBar() override;
    X11StatusBar(const X11StatusBar&) = delete;
    X11StatusBar& operator=(const X11StatusBar&) = delete;

    std::shared_ptr<StatusItem> makeStatusItem() override;
    std::optional<Image> systemSymbol(const std::string& name, const std::string& accessibilityDescription) const override;

    // A tray host on the session bus, as its coming and going is told on the main loop, or a system
    // tray of the older protocol on the screen, where the indicator falls back to an icon.
    bool shownInSessionTray() const override;

    // Whether a tray host (a StatusNotifierWatcher) runs on the session bus now.
    static bool hasTrayHost();

    // Runs an action chosen in the tray's menu: calls it, and may look at what it did.
    using ActionRunner = std::function<void(const std::function<void()>& action)>;
    // From now on every action chosen in the tray (also in menus already published) runs through
    // `runner`, on main: whoever shows the application's windows learns that a request came
    // from outside them. The same items chosen in the browser's menu bar do not.
    void runActionsThrough(ActionRunner runner);

private:
    class Indicator;
    X11StatusBar(std::shared_ptr<StatusBar> bar, std::shared_ptr<Accessibility> accessibility);

    std::shared_ptr<StatusBar> m_bar;
    std::shared_ptr<Accessibility> m_accessibility;
    // Shared with every menu built: set later, it still reaches them.
    std::shared_ptr<ActionRunner> m_runner = std::make_shared<ActionRunner>();
    std::vector<std::unique_ptr<Indicator>> m_indicators;
    unsigned m_trayWatch = 0;
    bool m_trayHost = false;
};

} // namespace veln::x11
