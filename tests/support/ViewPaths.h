// Finds view nodes by the tail of their id ("card/button" matches ".../card/button"), so tests
// name a node by its nearest slots instead of the whole path from the window's root. Test thread.
#pragma once

#include "ui/kit/ViewDriver.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veln::ui::test {

// The id of the one node whose id is `path` or ends in "/<path>"; throws unless exactly one does.
inline std::string idOf(ViewDriver& w, const std::string& path)
{
    std::vector<std::string> found;
    std::function<void(const Node&)> walk = [&](const Node& node) {
        if (node.id == path || (node.id.size() > path.size() && node.id.ends_with("/" + path)))
            found.push_back(node.id);
        for (const Node& child : node.children)
            walk(child);
    };
    walk(w.tree());
    if (found.size() != 1)
        throw std::runtime_error("expected one node at \"" + path + "\", found " + std::to_string(found.size()));
    return found.front();
}

inline ViewDriver::Handle at(ViewDriver& w, const std::string& path)
{
    return w.find(byId(idOf(w, path)));
}

inline bool has(ViewDriver& w, const std::string& path)
{
    try {
        idOf(w, path);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace veln::ui::test
