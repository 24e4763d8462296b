#include "platform/ibus/IBusDesktop.h"

#include "platform/Screens.h"
#include "platform/WindowSystem.h"
#include "platform/ibus/IBusAccessibility.h"
#include "platform/ibus/IBusEventSystem.h"
#include "platform/ibus/IBusInputMethod.h"
#include "platform/ibus/IBusWindowSystem.h"
#include "platform/x11/X11EventSystem.h"

#include <memory>

namespace veln::ibus {

std::shared_ptr<IBusInputMethod> addInputMethod(Platform& platform, InputMethodOptions options)
{
    if (!platform.events)
        return nullptr;
    std::shared_ptr<IBusInputMethod> inputMethod = IBusInputMethod::connect();
    if (!inputMethod)
        return nullptr;
    std::function<void(bool)> standAside;
    std::function<void(bool)> holdTab;
    if (auto x11Events = std::dynamic_pointer_cast<x11::X11EventSystem>(platform.events)) {
        standAside = [weak = std::weak_ptr<x11::X11EventSystem>(x11Events)](bool aside) {
            if (auto events = weak.lock())
                events->standAside(aside);
        };
        holdTab = [weak = std::weak_ptr<x11::X11EventSystem>(x11Events)](bool held) {
            if (auto events = weak.lock())
                events->holdTabAside(held);
        };
    }
    platform.events = std::make_shared<IBusEventSystem>(platform.events, inputMethod, std::move(standAside),
                                                        options.keysOnlyThroughEngine);
    if (platform.windows) {
        std::function<Rect()> screen = [screens = std::weak_ptr<Screens>(platform.screens)] {
            // The first screen from its top left, as clients tell their caret.
            const auto all = screens.lock();
            const auto list = all ? all->screens() : std::vector<Screen>{};
            const Rect frame = list.empty() ? Rect() : list.front().frame;
            return Rect(0, 0, frame.maxX(), frame.maxY());
        };
        if (platform.accessibility)
            platform.accessibility =
                makeIBusAccessibility(platform.accessibility, inputMethod, platform.workspace, screen);
        platform.windows =
            makeIBusWindowSystem(platform.windows, inputMethod, screen, options.ghostWindow, std::move(holdTab));
    }
    return inputMethod;
}

} // namespace veln::ibus
