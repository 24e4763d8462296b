// The real desktop of an X11 session with its accessibility bus. main() chooses it when the session
// has one; the facilities it has so far replace the simulated ones in the platform bundle.
// Main thread.
#pragma once

#include "platform/Platform.h"

namespace veln::x11 {

// Sets `platform`'s accessibility to the session's accessibility bus, its workspace to the
// session's applications and windows, its screens to the session's screen, its pasteboard to the
// session's clipboard, its screen capture to the session's windows, its event system to the
// session's keyboard (taps hold the suggestion keys while one of its overlay panels is shown),
// publishes its status items in the session's tray (they stay with the bar it had too), and makes
// its overlay panels windows on that screen; false (and nothing changed) when there is no display
// or the bus does not answer within `timeoutSeconds`.
bool addDesktopFacilities(Platform& platform, double timeoutSeconds = 2.0);

} // namespace veln::x11
