#include "platform/x11/X11Desktop.h"

#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowSystem.h"

#include <cstdlib>

namespace veln::x11 {

bool addDesktopFacilities(Platform& platform, double timeoutSeconds)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    auto accessibility = AtspiAccessibility::connect(timeoutSeconds);
    if (!accessibility)
        return false;
    platform.accessibility = std::move(accessibility);
    // Caret bounds come from the top left of this screen: they are flipped with its height.
    if (auto screens = X11Screens::open())
        platform.screens = std::move(screens);
    if (auto pasteboard = X11Pasteboard::open())
        platform.pasteboard = std::move(pasteboard);
    if (platform.windows)
        platform.windows = makeX11WindowSystem(std::move(platform.windows));
    return true;
}

} // namespace veln::x11
