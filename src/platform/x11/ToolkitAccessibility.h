// The session's switch that tells toolkits an assistive program runs: some expose their
// accessible elements only while it is on. Qt 5 reads it only as it starts (and finds the bus
// through the root window's AT_SPI_BUS): a Qt application already running stays off the bus
// until it is started again. Called once by the desktop's setup; any thread.
#pragma once

namespace veln::x11 {

// Turns the accessibility bus's "IsEnabled" on when it is off; false when the session has no
// accessibility bus that answers.
bool switchOnToolkitAccessibility();

} // namespace veln::x11
