// A key as the input method receives it (an IBus key value, which is an X key symbol, and the
// modifier state) in the terms of the event system, so that the input controller decides it with
// the same table as the keys of its tap. Pure; any thread.
#pragma once

#include "platform/KeyEvent.h"

#include <optional>

namespace veln::ibus {

// The code a key gets when the system has no virtual key code for it (it is still typing).
inline constexpr std::int64_t unknownKeyCode = -2;

// The key-down event of a press; nothing for releases and for modifier keys alone (which are flag
// changes, not typing).
std::optional<KeyEvent> keyDownOf(unsigned keyval, unsigned state);

} // namespace veln::ibus
