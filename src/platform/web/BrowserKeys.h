// Keys as a browser names them (KeyboardEvent.code, the physical key on a US layout, and the four
// modifier states) turned into the desktop's virtual key codes and modifier flags, as a
// hardware keyboard would have produced them. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veln::web::BrowserKeys {

// The virtual key code of a physical key ("KeyA" -> 0, "Tab" -> 48, "ArrowRight" -> 124);
// nothing for keys the desktop does not have.
std::optional<std::int64_t> keyCode(std::string_view code);

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
    bool capsLock = false;
};

// The flags a key event carries: the modifiers held, plus the keypad and function bits that the
// arrow and navigation keys always carry.
std::uint64_t flags(const Modifiers& modifiers, std::optional<std::int64_t> keyCode = std::nullopt);

} // namespace veln::web::BrowserKeys
