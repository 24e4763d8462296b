// The desktop's windows with the ghost drawn by the input method: while the engine serves the
// focused field, an overlay panel's text becomes the field's grey preedit instead of a window of its
// own (nothing at all in a secure field); elsewhere the wrapped panel draws it. Main thread.
#pragma once

#include <memory>

namespace veln {
class WindowSystem;
}

namespace veln::ibus {

class IBusInputMethod;

std::shared_ptr<WindowSystem> makeIBusWindowSystem(std::shared_ptr<WindowSystem> windows,
                                                   std::shared_ptr<IBusInputMethod> inputMethod);

} // namespace veln::ibus
