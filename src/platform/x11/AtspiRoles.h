// The role and subrole an element of the accessibility bus reads as, in the names the capture
// layer asks for: a password text is a text field of the secure subrole, a web document is the web
// area, a multi-line text is a text area. Pure; any thread.
#pragma once

#include <atspi/atspi.h>

#include <string>

namespace veln::x11 {

struct AXRoles {
    std::string role;
    std::string subrole; // empty when the element has none
};

struct AtspiRoleFacts {
    AtspiRole role = ATSPI_ROLE_INVALID;
    bool multiLine = false;
    // The toolkit marks it as a search box (an entry of input type "search", or one showing the
    // find icon as a toolkit's search entry does).
    bool searchField = false;
};

AXRoles axRoles(const AtspiRoleFacts& facts);

} // namespace veln::x11
