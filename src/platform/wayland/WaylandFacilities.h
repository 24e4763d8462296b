// Which of this process's facilities a Wayland session's desktop is made of, from what the session
// offers. The compositor keeps every application's keys, windows and pixels to itself: the input
// method is the one way to the keys and the caret, the accessibility bus the one way to the text
// and the application in front. Pure; main thread.
#pragma once

#include <string>

namespace veln::wayland {

// What the session answered at start.
struct SessionOffers {
    bool accessibilityBus = false; // the AT-SPI bus answers
    bool inputMethodBus = false;   // an IBus daemon answers
    bool x11Display = false;       // DISPLAY names an X server (the compositor's Xwayland)
};

struct WaylandFacilities {
    // Keys and reading both answer: the desktop is the session's. Otherwise nothing of it is used.
    bool usable = false;
    // What the session lacks, for the diagnostic log (empty when usable).
    std::string missing;
    // The focused field's text, the application in front and its identity (its process on the bus).
    bool accessibility = false;
    // Keys decided before the application, the ghost as the field's preedit, accepted text committed.
    bool inputMethod = false;
    // The clipboard through the X server: the compositor shares its selections with Wayland's.
    bool x11Clipboard = false;
    // Never here, whatever the session offers: an X11 key tap (its grabs would hold only the X
    // server's few applications), a capture of that server's screen (it shows none of the
    // others), and an overlay panel (no client learns where another's caret is on screen).
    bool x11KeyTap = false;
    bool screenCapture = false;
    bool overlayPanel = false;

    bool operator==(const WaylandFacilities&) const = default;
};

WaylandFacilities planFacilities(const SessionOffers& offers);

} // namespace veln::wayland
