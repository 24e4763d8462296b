// The text of one simulated web page, shared by its web area and the editable elements inside it.
// Text markers are UTF-16 offsets into it, tagged with the document's id. Main thread.
#pragma once

#include "platform/AXValue.h"

#include <cstdint>
#include <string>

namespace veln::sim {

struct WebDocument {
    std::uint64_t id = 0;
    std::u16string text;
    AXRange selection;
    double fontSize = 16;
    // Where the page's text starts (Quartz coordinates); lines are laid out from here.
    Point textOrigin;
};

} // namespace veln::sim
