#include "platform/wayland/WaylandDesktop.h"

#include "base/Environment.h"
#include "platform/ibus/IBusDesktop.h"
#include "platform/wayland/AtspiWorkspace.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/ToolkitAccessibility.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11StatusBar.h"

#include <memory>

namespace veln::wayland {

WaylandFacilities addDesktopFacilities(Platform& platform, double timeoutSeconds)
{
    // Put back as they were when the session lacks what the desktop needs.
    const auto accessibility = platform.accessibility;
    const auto workspace = platform.workspace;
    const auto events = platform.events;
    const auto windows = platform.windows;

    SessionOffers offers;
    const auto display = Environment::value("DISPLAY");
    offers.x11Display = display && !display->empty();
    if (auto bus = x11::AtspiAccessibility::connect(timeoutSeconds)) {
        offers.accessibilityBus = true;
        platform.workspace = AtspiWorkspace::open(bus, platform.processes);
        platform.accessibility = std::move(bus);
    }
    // After the reading facilities: the engine's own reading of the field stands beside them. No
    // window here draws over other applications, so every client gets the ghost as its preedit, and
    // no tap sees their keys, so that they come only where "Veln" is the input source.
    if (ibus::addInputMethod(platform, {.ghostWindow = false, .keysOnlyThroughEngine = true}))
        offers.inputMethodBus = true;

    const WaylandFacilities plan = planFacilities(offers);
    if (!plan.usable) {
        platform.accessibility = accessibility;
        platform.workspace = workspace;
        platform.events = events;
        platform.windows = windows;
        return plan;
    }
    // The simulated desktop's capture would read the page's windows, which are not the user's screen.
    platform.screenCapture = nullptr;
    // Toolkits that wait for an assistive program (Qt) show their elements from now on.
    x11::switchOnToolkitAccessibility();
    if (plan.x11Clipboard) {
        if (auto pasteboard = x11::X11Pasteboard::open())
            platform.pasteboard = std::move(pasteboard);
    }
    // A StatusNotifierItem on the session bus, which Wayland desktops show too.
    if (platform.statusBar) {
        if (auto bar = x11::X11StatusBar::create(platform.statusBar, platform.accessibility))
            platform.statusBar = std::move(bar);
    }
    return plan;
}

} // namespace veln::wayland
