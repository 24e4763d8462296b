// The session's switch that tells toolkits an assistive program runs: some (Qt) expose their
// accessible elements only while it is on, and follow it while they run. Called once by the
// desktop's setup; any thread.
#pragma once

namespace veln::x11 {

// Turns the accessibility bus's "IsEnabled" on when it is off; false when the session has no
// accessibility bus that answers.
bool switchOnToolkitAccessibility();

} // namespace veln::x11
