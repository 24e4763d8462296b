// Keys of an X11 keyboard in the terms of the event system: the virtual key code of a key symbol
// (and back), its typed text and the modifier flags of an X modifier state. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace veln::x11::XKeyMap {

// `keysym` is the key's unshifted symbol (an X KeySym); nothing for keys the system has no code for.
std::optional<std::int64_t> virtualKeyCode(unsigned long keysym);
// The unshifted key symbol that carries a virtual key code.
std::optional<unsigned long> keysymOf(std::int64_t virtualKeyCode);
// The text a key symbol types (empty for keys that type nothing, such as arrows and modifiers).
std::u16string textOf(unsigned long keysym);
// Event flags of an X modifier state (Shift, Lock, Control, Mod1 = Option, Mod4 = Command).
std::uint64_t flagsOf(unsigned int state);
// The X modifier state of event flags (the inverse of flagsOf for Shift, Lock, Control, Option, Command).
unsigned int stateOf(std::uint64_t flags);
// True for the symbols of modifier keys, whose presses are flag changes.
bool isModifier(unsigned long keysym);

} // namespace veln::x11::XKeyMap
