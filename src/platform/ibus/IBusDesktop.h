// The input method in front of a desktop's own key tap and ghost panel. main() adds it after the
// real desktop where the session runs an IBus daemon: the user who picks the "Veln" input source
// gets the keys decided by the engine, the text before the caret from the field and the ghost as
// preedit; every other application keeps the tap and the panel. Main thread.
#pragma once

#include "platform/Platform.h"

namespace veln::ibus {

// Registers the engine on the session's IBus daemon and wraps `platform`'s event system and windows
// around it (the X11 tap stands aside while the engine serves the focused field); false (and
// nothing changed) when no daemon answers.
bool addInputMethod(Platform& platform);

} // namespace veln::ibus
