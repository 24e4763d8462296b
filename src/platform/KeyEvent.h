// One keyboard event as the event system carries it: virtual key code, modifier flags, the typed
// Unicode text and the source user-data field that marks events a program posted itself. Plain value.
#pragma once

#include <cstdint>
#include <string>

namespace veln {

enum class EventType { keyDown, keyUp, flagsChanged, tapDisabledByTimeout, tapDisabledByUserInput };

// Device-independent modifier flag bits (plus the flags arrow and function keys carry).
namespace EventFlags {
inline constexpr std::uint64_t alphaShift = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
// The bits that make a key a shortcut (Caps Lock, keypad and fn do not).
inline constexpr std::uint64_t modifierMask = 0x1E0000;
} // namespace EventFlags

// Virtual key codes used by the system.
namespace KeyCode {
inline constexpr std::int64_t a = 0;
inline constexpr std::int64_t v = 9;
inline constexpr std::int64_t space = 49;
inline constexpr std::int64_t returnKey = 36;
inline constexpr std::int64_t tab = 48;
inline constexpr std::int64_t deleteBackward = 51;
inline constexpr std::int64_t escape = 53;
inline constexpr std::int64_t keypadEnter = 76;
inline constexpr std::int64_t home = 115;
inline constexpr std::int64_t pageUp = 116;
inline constexpr std::int64_t end = 119;
inline constexpr std::int64_t pageDown = 121;
inline constexpr std::int64_t leftArrow = 123;
inline constexpr std::int64_t rightArrow = 124;
inline constexpr std::int64_t downArrow = 125;
inline constexpr std::int64_t upArrow = 126;
} // namespace KeyCode

struct KeyEvent {
    EventType type = EventType::keyDown;
    std::int64_t keyCode = 0;
    std::uint64_t flags = 0;
    std::u16string unicode;
    // The event-source user-data field (field 42): programs tag their own synthetic events here.
    std::int64_t sourceUserData = 0;
    // The tap held this key back from the applications until its callback answered, so swallowing
    // it keeps it from them (X11's grabbed keys); false where a tap sees the key only in passing
    // (X11's raw events) or every key is held alike.
    bool heldBack = false;
    // Set by a tap that could not hold the key back (on X11 a key it had not grabbed yet, or one
    // another client grabbed first): the application has it already, whatever the tap answers.
    bool delivered = false;

    bool operator==(const KeyEvent&) const = default;
};

} // namespace veln
