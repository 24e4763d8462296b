// The settings of a Firefox profile for the tests that run the browser: nothing on first run asks
// for attention, and nothing reaches a server (no updates, telemetry or safe-browsing lists; every
// address through a proxy on the local discard port, which answers nothing). Test thread.
#pragma once

#include <string>
#include <vector>

namespace veln::test {

// Writes the settings as `profile`/user.js (the folder made if missing), followed by `more`
// ("\"name\", value" each).
void writeFirefoxProfile(const std::string& profile, const std::vector<std::string>& more = {});

} // namespace veln::test
