// The control that sets a key combination: a button showing the combination that, once clicked,
// records the next key pressed with its modifiers and writes both into the host's two bindings.
// Its button lives in the view state of its slot in the window and goes with it. Main thread.
#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"

#include <cstdint>

namespace veln::ui {

class ShortcutRecorder {
public:
    // `keyCode` is a virtual key code, `modifiers` a mask of the four modifier flags. A recorded
    // combination assigns the key code, then the mask.
    static Element make(Binding<std::int64_t> keyCode, Binding<std::int64_t> modifiers);
};

} // namespace veln::ui
