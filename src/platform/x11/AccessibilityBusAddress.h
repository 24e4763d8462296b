// The accessibility bus's address on the X root window (the AT_SPI_BUS property), where Qt 5
// applications look for it as they start. The bus launcher puts it there only when it knows the
// display; without it a Qt 5 application asks the session bus and, before the answer arrives, comes
// up unconnected and stays off the accessibility bus. Called once by the desktop's setup, before
// its own accessibility client connects; any thread.
#pragma once

#include <string>

namespace veln::x11 {

enum class BusAddressOnRoot {
    present,     // the root window names a bus that answers: left as it is
    written,     // it named none: the session's accessibility bus is named now
    replaced,    // it named a bus that no longer answers: the session's is named instead
    unavailable, // no display, or the session has no accessibility bus that answers
};

// Names the session's accessibility bus on the default screen's root window where no live bus
// is named there.
BusAddressOnRoot publishAccessibilityBusAddress();

} // namespace veln::x11
