// A browser for the tests that type into real applications: a fresh Firefox profile that reaches
// no server (support/FirefoxProfile.h), and a local page with a text area focused on load and a
// password input after it. Test thread.
#pragma once

#include <string>
#include <vector>

namespace veln::test {

// Writes the profile and the page under `home` (made if missing) and gives the command that opens
// the page in Firefox ESR with that profile.
std::vector<std::string> firefoxNotesPage(const std::string& home);

} // namespace veln::test
