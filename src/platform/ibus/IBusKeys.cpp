#include "platform/ibus/IBusKeys.h"

#include "platform/x11/XKeyMap.h"

#include <ibus.h>

namespace veln::ibus {

std::optional<KeyEvent> keyDownOf(unsigned keyval, unsigned state)
{
    if (state & IBUS_RELEASE_MASK)
        return std::nullopt;
    if (x11::XKeyMap::isModifier(keyval))
        return std::nullopt;
    KeyEvent event;
    event.type = EventType::keyDown;
    // Codes belong to the unshifted symbol: Shift-A is the A key with the Shift flag.
    const unsigned base = ibus_keyval_to_lower(keyval);
    event.keyCode = x11::XKeyMap::virtualKeyCode(base).value_or(unknownKeyCode);
    event.flags = x11::XKeyMap::flagsOf(state & 0xFF);
    if (state & IBUS_SUPER_MASK)
        event.flags |= EventFlags::command;
    event.unicode = x11::XKeyMap::textOf(keyval);
    return event;
}

} // namespace veln::ibus
