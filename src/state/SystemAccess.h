// How this system lets Veln read the applications' text, see the keys and read the screen, as the
// windows tell the user: switches turned on by name in the system's settings (the system Veln was
// designed on), or nothing to grant (Linux: Veln turns on the session's accessibility switch
// itself); whether this desktop lets the screen be read at all (a Wayland session does not); and
// whether the keys reach Veln only where "Veln" is the input source (a Wayland session's again).
// The Linux texts live here so that every window says the same. Main thread.
#pragma once

#include <string_view>

namespace veln::SystemAccess {

// Each access is a switch the user turns on by name in the system's settings.
bool grantedByName();

enum class Screen {
    byName,   // a permission granted by name (Screen Recording)
    readable, // nothing to grant: the desktop's screen is open to the user's programs
    closed,   // this desktop gives no way to read the screen (a Wayland session)
};
Screen screen();

// The keyboard access: "Input Monitoring" where it is granted by name.
inline constexpr std::string_view keyboardByName = "Input Monitoring";
inline constexpr std::string_view keyboard = "Keyboard";
std::string_view keyboardName();

// The keys reach Veln only where the user chose "Veln" as the input source, so the keyboard's
// access is that choice (a Wayland session): no button can make it, the user switches to it.
bool keysThroughInputSource();
// What the keyboard's row says while "Veln" is not the input source there.
inline constexpr std::string_view chooseInputSource = "Choose \"Veln\" as your input source";

// Where nothing is granted by name: what a permission row offers when its access is off.
inline constexpr std::string_view tryAgain = "Try again";

// Screen context, where nothing is granted by name: the sentence that says what it needs, and the
// line shown while it is on.
inline constexpr std::string_view screenNeedsNothing = "No permission needed here.";
inline constexpr std::string_view screenClosedNote =
    "A Wayland session doesn't let apps read the screen, so this does nothing here.";
inline constexpr std::string_view screenReadableLine = "The screen can be read, nothing to grant";
inline constexpr std::string_view screenUnreadableLine = "The screen can't be read right now";
inline constexpr std::string_view screenClosedLine = "This Wayland session doesn't let apps read the screen";

} // namespace veln::SystemAccess
