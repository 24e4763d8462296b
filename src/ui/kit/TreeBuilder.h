// Turns the element tree a window's body builds into the committed node tree: gives every node
// its id (parent id, "/", slot: the explicit id, the list key, a component's name, or kind#n among
// same-kind siblings, prefixed by the branch of an If), builds components with their contexts,
// and flattens lists. Duplicate explicit ids or list keys among siblings throw std::logic_error.
// Main thread.
#pragma once

#include "ui/kit/Element.h"
#include "ui/kit/Node.h"
#include "ui/kit/ViewContext.h"

#include <string>
#include <unordered_set>

namespace veln::ui::TreeBuilder {

struct Result {
    Node root;
    // Every id in the tree, for dropping the state of components that left it.
    std::unordered_set<std::string> ids;
};

// Builds `root` (usually the window's root component) with the id `rootId`.
Result build(const Element& root, ViewStateStore& store, const std::string& rootId = {});

} // namespace veln::ui::TreeBuilder
