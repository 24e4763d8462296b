// The simulated status bar: hands out items with buttons and knows a configurable set of system
// symbols ("pencil" and "pencil.slash" by default); its items are in a session's tray only where a
// test says so. Main thread.
#pragma once

#include "platform/StatusBar.h"

#include <set>
#include <vector>

namespace veln::sim {

class SimStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> makeStatusItem() override
    {
        auto item = std::make_shared<StatusItem>(m_itemsHaveButtons);
        m_items.push_back(item);
        return item;
    }

    std::optional<Image> systemSymbol(const std::string& name, const std::string& accessibilityDescription) const override
    {
        if (!m_symbols.contains(name))
            return std::nullopt;
        return Image{"symbol:" + name, 16, 16, false, accessibilityDescription};
    }

    bool shownInSessionTray() const override { return m_inSessionTray; }

    // Test set-up.
    void setShownInSessionTray(bool shown) { m_inSessionTray = shown; }
    void setSymbols(std::set<std::string> names) { m_symbols = std::move(names); }
    void setItemsHaveButtons(bool on) { m_itemsHaveButtons = on; }
    const std::vector<std::shared_ptr<StatusItem>>& items() const { return m_items; }

private:
    std::set<std::string> m_symbols{"pencil", "pencil.slash"};
    bool m_itemsHaveButtons = true;
    bool m_inSessionTray = false;
    std::vector<std::shared_ptr<StatusItem>> m_items;
};

} // namespace veln::sim
