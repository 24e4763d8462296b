// The system status bar: makes the application's status item and looks up system symbols for its
// button. A StatusItem is a plain holder of what the bar shows; the bar draws it, and redraws it
// whenever a menu is set (the application sets one after every change of the button too).
// Main thread.
#pragma once

#include "base/Published.h"
#include "platform/Image.h"
#include "platform/Menu.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln {

struct StatusButton {
    std::optional<Image> image;
    std::string title;
    std::string toolTip;
    // Drawn dimmed, as a disabled button.
    bool appearsDisabled = false;
};

class StatusItem {
public:
    explicit StatusItem(bool hasButton) : m_button(hasButton ? std::optional<StatusButton>(StatusButton{}) : std::nullopt) {}

    const std::string& autosaveName() const { return m_autosaveName; }
    void setAutosaveName(std::string name) { m_autosaveName = std::move(name); }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // The item's button, or null when the bar gave it none.
    StatusButton* button() { return m_button ? &*m_button : nullptr; }
    const StatusButton* button() const { return m_button ? &*m_button : nullptr; }

    const Menu& menu() const { return m_menu; }
    void setMenu(Menu menu)
    {
        m_menu = std::move(menu);
        ++m_menuSets;
        // A copy: a handler may subscribe or unsubscribe.
        auto handlers = *m_menuHandlers;
        for (const auto& handler : handlers)
            (*handler)();
    }
    // Called after each setMenu(), with the new menu in place.
    [[nodiscard]] Subscription onMenuSet(std::function<void()> handler)
    {
        auto slot = std::make_shared<std::function<void()>>(std::move(handler));
        m_menuHandlers->push_back(slot);
        std::weak_ptr<std::vector<std::shared_ptr<std::function<void()>>>> list = m_menuHandlers;
        std::weak_ptr<std::function<void()>> weakSlot = slot;
        return Subscription([list, weakSlot] {
            if (auto handlers = list.lock())
                std::erase_if(*handlers, [&](const auto& s) { return s == weakSlot.lock(); });
        });
    }
    // How often a menu was set: a rebuild is observable.
    int menuSetCount() const { return m_menuSets; }

    // The user picks the first enabled item with this title; false when there is none to pick.
    bool choose(const std::string& title)
    {
        for (const auto& item : m_menu) {
            if (item.kind == MenuItem::Kind::item && item.title == title && item.enabled) {
                // Copy: the action may rebuild the menu it came from.
                auto action = item.action;
                if (action)
                    action();
                return true;
            }
        }
        return false;
    }

private:
    std::string m_autosaveName;
    bool m_visible = false;
    std::optional<StatusButton> m_button;
    Menu m_menu;
    int m_menuSets = 0;
    std::shared_ptr<std::vector<std::shared_ptr<std::function<void()>>>> m_menuHandlers =
        std::make_shared<std::vector<std::shared_ptr<std::function<void()>>>>();
};

class StatusBar {
public:
    virtual ~StatusBar() = default;
    // A variable-length item in the bar.
    virtual std::shared_ptr<StatusItem> makeStatusItem() = 0;
    // A system symbol image by name, or nothing when the system has no such symbol.
    virtual std::optional<Image> systemSymbol(const std::string& name, const std::string& accessibilityDescription) const = 0;
    // Whether the session's tray shows the items now, beside the bar that draws them (the
    // simulated desktop's menu bar, in the page or the tests), so that the windows can tell the
    // user where to find them.
    virtual bool shownInSessionTray() const { return false; }
};

} // namespace veln
