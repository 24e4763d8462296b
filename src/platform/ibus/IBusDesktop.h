// The input method in front of a desktop's own key tap and ghost panel. main() adds it after the
// real desktop where the session runs an IBus daemon: the user who picks the "Veln" input source
// gets the keys decided by the engine, the text before the caret from the field and the ghost as
// preedit; every other application keeps the tap and the panel. Main thread.
#pragma once

#include "platform/Platform.h"

#include <memory>

namespace veln::ibus {

class IBusInputMethod;

struct InputMethodOptions {
    // Whether the desktop draws a ghost window of its own at a caret (X11's overlay). Without one, a
    // client that draws the preedit in the text's own colour (Qt) gets the ghost as preedit anyway:
    // not grey, but seen.
    bool ghostWindow = true;
    // Whether the engine is the only way to the applications' keys (no key tap of the desktop's own
    // sees them): then they reach Veln only where "Veln" is the input source, which is what the
    // keys' access tells.
    bool keysOnlyThroughEngine = false;
};

// Registers the engine on the session's IBus daemon and wraps `platform`'s event system, windows
// and accessibility around it (the X11 tap stands aside while the engine serves the focused field);
// the engine, or null (and nothing changed) when no daemon answers.
std::shared_ptr<IBusInputMethod> addInputMethod(Platform& platform, InputMethodOptions options = {});

} // namespace veln::ibus
