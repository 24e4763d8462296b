// Which desktop the process runs on: the real one of the user's X11 session, the input method of a
// Wayland session, or the simulated one served to a browser. main() asks once at start; the answer depends only on the environment, one
// user default and whether the real desktop starts. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace veln {
class DefaultsStore;
}

namespace veln::DesktopChoice {

enum class Desktop {
    simulated,
    real,    // the X11 session's own desktop (accessibility bus, key tap, overlay)
    wayland, // a Wayland session's: keys and ghost through the input method, reading on the accessibility bus
};

// The environment variable and the user default that force either desktop ("real" or
// "simulated"); the variable wins over the default.
inline constexpr const char* environmentVariable = "VELN_DESKTOP";
inline constexpr const char* defaultsKey = "desktop";

struct Inputs {
    std::optional<std::string> environment; // VELN_DESKTOP
    std::optional<std::string> userDefault; // the "desktop" default, when it is a string
    std::optional<std::string> display;     // DISPLAY
    std::optional<std::string> waylandDisplay;
    std::optional<std::string> sessionType; // XDG_SESSION_TYPE
};

struct Decision {
    Desktop desktop = Desktop::simulated;
    // One line for the diagnostic log: why this desktop.
    std::string reason;
};

// Reads the inputs from the process environment and `defaults`.
Inputs fromProcess(const DefaultsStore& defaults);

// Decides, and calls `startReal` (which sets up the real desktop and says whether it could: the
// accessibility bus answers) only when the real desktop is wanted or forced. Automatically the
// real desktop is wanted in an X11 session: a display is set and the session is not Wayland's
// (whose X server shows only the applications that run on it). In a Wayland session `startWayland`
// is called instead (it sets up the input-method desktop and says whether it could), and "real"
// forces the X11 desktop of its X server.
Decision choose(const Inputs& inputs, const std::function<bool()>& startReal,
                const std::function<bool()>& startWayland = {});

} // namespace veln::DesktopChoice
