// The desktop's windows with the ghost drawn by the input method: while the engine serves the
// focused field, an overlay panel's text becomes the field's grey preedit instead of a window of its
// own (nothing at all in a secure field); a client that draws preedit in the text's own colour (Qt)
// gets the wrapped panel at the caret rectangle it tells instead, where the desktop has a ghost window
// of its own (on a desktop without one, the preedit all the same). Elsewhere the wrapped panel draws
// it where it is asked. While the preedit ghost shows in a field whose application keeps Tab from
// its input method, the desktop is asked to hold Tab itself. Main thread.
#pragma once

#include "platform/Geometry.h"

#include <functional>
#include <memory>

namespace veln {
class WindowSystem;
}

namespace veln::ibus {

class IBusInputMethod;

// `screen`: the first screen from its top left (by default the wrapped windows' screen frame).
// `ghostWindow`: whether the wrapped panel is a window the user sees over other applications.
// `holdTab`: asks the desktop's key tap to hold Tab back (true) or not while the engine serves the
// field; returns once it does.
std::shared_ptr<WindowSystem> makeIBusWindowSystem(std::shared_ptr<WindowSystem> windows,
                                                   std::shared_ptr<IBusInputMethod> inputMethod,
                                                   std::function<Rect()> screen = {}, bool ghostWindow = true,
                                                   std::function<void(bool)> holdTab = {});

} // namespace veln::ibus
