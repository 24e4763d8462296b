#include "platform/x11/X11Desktop.h"

#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11StatusBar.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/X11Workspace.h"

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
    if (auto workspace = X11Workspace::open(accessibility, platform.processes))
        platform.workspace = std::move(workspace);
    if (platform.statusBar) {
        if (auto bar = X11StatusBar::create(platform.statusBar, accessibility))
            platform.statusBar = std::move(bar);
    }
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
