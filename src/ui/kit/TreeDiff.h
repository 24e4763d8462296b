// The patches that turn the HTML of one committed tree into that of the next, found by walking
// both trees by id: equal properties recurse; a changed leaf is replaced at the highest changed
// node; a changed container patches its own attributes and recurses; a changed child-id list
// replaces the container's children; text fields and editors only ever get value patches.
// Pure; main thread.
#pragma once

#include "platform/View.h"
#include "ui/kit/Node.h"

#include <cstddef>
#include <vector>

namespace veln::ui::TreeDiff {

struct Result {
    std::vector<ViewPatch> patches;
    // Nodes of the new tree whose HTML the patches carry again (replaced, or children replaced).
    std::size_t redrawnNodes = 0;
};

Result diff(const Node& before, const Node& after);

} // namespace veln::ui::TreeDiff
