// The desktop of a Wayland session: the accessibility bus for reading and for the application in
// front, the input method for keys and the ghost (as the field's preedit), the X server's
// clipboard where the compositor runs one, the status item on the session bus, and no screen
// capture. main() chooses it
// in a Wayland session. Main thread.
#pragma once

#include "platform/Platform.h"
#include "platform/wayland/WaylandFacilities.h"

namespace veln::wayland {

// Asks the session what it offers, and where both the accessibility bus (within `timeoutSeconds`)
// and an IBus daemon answer, puts their facilities in place of the simulated ones in `platform`;
// otherwise `platform` is left as it was. Says which facilities it chose, or what was missing.
WaylandFacilities addDesktopFacilities(Platform& platform, double timeoutSeconds = 2.0);

} // namespace veln::wayland
