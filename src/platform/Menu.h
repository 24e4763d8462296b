// A menu as a list of plain items; the status item shows one. Actions run on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace veln {

struct MenuItem {
    enum class Kind { item, separator };

    Kind kind = Kind::item;
    std::string title;
    // Used with the Command key; empty for none.
    std::string keyEquivalent;
    bool enabled = true;
    std::function<void()> action;

    static MenuItem separator() { return MenuItem{Kind::separator, {}, {}, false, {}}; }
};

using Menu = std::vector<MenuItem>;

} // namespace veln
