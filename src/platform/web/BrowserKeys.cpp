#include "platform/web/BrowserKeys.h"

#include "platform/KeyEvent.h"

#include <array>
#include <utility>

namespace veln::web::BrowserKeys {

namespace {

constexpr std::array<std::pair<std::string_view, std::int64_t>, 76> kCodes = {{
    {"KeyA", 0}, {"KeyS", 1}, {"KeyD", 2}, {"KeyF", 3}, {"KeyH", 4}, {"KeyG", 5}, {"KeyZ", 6}, {"KeyX", 7},
    {"KeyC", 8}, {"KeyV", 9}, {"KeyB", 11}, {"KeyQ", 12}, {"KeyW", 13}, {"KeyE", 14}, {"KeyR", 15},
    {"KeyY", 16}, {"KeyT", 17}, {"Digit1", 18}, {"Digit2", 19}, {"Digit3", 20}, {"Digit4", 21}, {"Digit6", 22},
    {"Digit5", 23}, {"Equal", 24}, {"Digit9", 25}, {"Digit7", 26}, {"Minus", 27}, {"Digit8", 28}, {"Digit0", 29},
    {"BracketRight", 30}, {"KeyO", 31}, {"KeyU", 32}, {"BracketLeft", 33}, {"KeyI", 34}, {"KeyP", 35},
    {"Enter", 36}, {"KeyL", 37}, {"KeyJ", 38}, {"Quote", 39}, {"KeyK", 40}, {"Semicolon", 41}, {"Backslash", 42},
    {"Comma", 43}, {"Slash", 44}, {"KeyN", 45}, {"KeyM", 46}, {"Period", 47}, {"Tab", 48}, {"Space", 49},
    {"Backquote", 50}, {"Backspace", 51}, {"Escape", 53}, {"NumpadEnter", 76}, {"F5", 96}, {"F6", 97},
    {"F7", 98}, {"F3", 99}, {"F8", 100}, {"F9", 101}, {"F11", 103}, {"F10", 109}, {"F12", 111},
    {"Home", 115}, {"PageUp", 116}, {"Delete", 117}, {"F4", 118}, {"End", 119}, {"F2", 120}, {"PageDown", 121},
    {"F1", 122}, {"ArrowLeft", 123}, {"ArrowRight", 124}, {"ArrowDown", 125}, {"ArrowUp", 126},
    {"IntlBackslash", 10}, {"CapsLock", 57},
}};

} // namespace

std::optional<std::int64_t> keyCode(std::string_view code)
{
    for (const auto& [name, value] : kCodes) {
        if (name == code)
            return value;
    }
    return std::nullopt;
}

std::uint64_t flags(const Modifiers& m, std::optional<std::int64_t> code)
{
    std::uint64_t f = 0;
    if (m.capsLock)
        f |= EventFlags::alphaShift;
    if (m.shift)
        f |= EventFlags::shift;
    if (m.control)
        f |= EventFlags::control;
    if (m.option)
        f |= EventFlags::option;
    if (m.command)
        f |= EventFlags::command;
    if (code && *code >= 123 && *code <= 126)
        f |= EventFlags::numericPad | EventFlags::secondaryFn;
    else if (code && *code >= 96 && *code <= 122)
        f |= EventFlags::secondaryFn; // function and navigation keys

    return f;
}

} // namespace veln::web::BrowserKeys
