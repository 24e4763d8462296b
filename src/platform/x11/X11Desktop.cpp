#include "platform/x11/X11Desktop.h"

#include "base/DebugLog.h"
#include "platform/x11/AccessibilityBusAddress.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/ToolkitAccessibility.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11StatusBar.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/X11Workspace.h"

#include <cstdlib>
#include <functional>
#include <memory>

namespace veln::x11 {

bool addDesktopFacilities(Platform& platform, double timeoutSeconds)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        return false;
    // Before our own client reads it: Qt 5 applications started from now on find the bus there.
    switch (publishAccessibilityBusAddress()) {
    case BusAddressOnRoot::written:
        logLine("Accessibility: the bus's address is now on the root window (Qt applications started from now on see it)");
        break;
    case BusAddressOnRoot::replaced:
        logLine("Accessibility: the root window named a bus that is gone; it names the session's now");
        break;
    case BusAddressOnRoot::present:
    case BusAddressOnRoot::unavailable:
        break;
    }
    auto accessibility = AtspiAccessibility::connect(timeoutSeconds);
    if (!accessibility)
        return false;
    // Toolkits that wait for an assistive program (Qt) show their elements from now on.
    switchOnToolkitAccessibility();
    if (auto workspace = X11Workspace::open(accessibility, platform.processes))
        platform.workspace = std::move(workspace);
    platform.accessibility = std::move(accessibility);
    // Caret bounds come from the top left of this screen: they are flipped with its height.
    if (auto screens = X11Screens::open())
        platform.screens = std::move(screens);
    std::function<void(bool)> overlayShown;
    if (auto events = X11EventSystem::open()) {
        // The taps hold the suggestion keys only while a ghost's panel is on screen.
        overlayShown = [weak = std::weak_ptr<X11EventSystem>(events)](bool shown) {
            if (auto system = weak.lock())
                system->overlayVisibilityChanged(shown);
        };
        platform.events = std::move(events);
    }
    if (auto pasteboard = X11Pasteboard::open())
        platform.pasteboard = std::move(pasteboard);
    if (auto capture = X11ScreenCapture::open())
        platform.screenCapture = std::move(capture);
    if (platform.windows)
        platform.windows = makeX11WindowSystem(std::move(platform.windows), std::move(overlayShown));
    // Last: the toolkit drawing the tray's menu installs the X error handler that stays, which
    // traps its own display's errors and leaves the other connections' alone.
    if (platform.statusBar) {
        if (auto bar = X11StatusBar::create(platform.statusBar, platform.accessibility))
            platform.statusBar = std::move(bar);
    }
    return true;
}

} // namespace veln::x11
