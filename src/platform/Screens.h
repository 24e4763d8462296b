// The displays and the window server's list of on-screen windows. Screen frames use bottom-left
// origin coordinates (the first screen's origin is 0,0); window bounds use top-left origin global
// coordinates. Main thread.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veln {

struct Screen {
    Rect frame;
    Rect visibleFrame;
    bool operator==(const Screen&) const = default;
};

struct WindowInfo {
    std::int64_t number = 0;
    std::int32_t ownerPid = 0;
    std::string ownerName;
    std::string name;
    std::optional<int> layer;
    std::optional<double> alpha;
    std::optional<Rect> bounds;
    bool operator==(const WindowInfo&) const = default;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The first entry is the screen with the menu bar, which every coordinate flip uses.
    virtual std::vector<Screen> screens() = 0;
    // On-screen windows, desktop elements excluded, front to back; nothing when the list cannot be read.
    virtual std::optional<std::vector<WindowInfo>> onScreenWindows() = 0;
};

} // namespace veln
