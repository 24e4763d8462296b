// Debian's browsers for the tests that show a local page in the headless session: Firefox ESR and
// Chromium, each with a fresh profile that reaches no server and with its accessibility tree on.
// Test thread.
#pragma once

#include <string>
#include <vector>

namespace veln::test {

struct DebianBrowser {
    const char* name;
    // The program on the path; a test skips a browser that is not installed.
    const char* program;
    // For the names of parameterised cases.
    const char* testName;
    // The command line for a profile folder (made or filled here) and the page's address.
    std::vector<std::string> (*command)(const std::string& profile, const std::string& url);
    // What the browser's environment adds to the session's.
    std::vector<std::string> environment;
};

// Firefox ESR, then Chromium.
std::vector<DebianBrowser> debianBrowsers();

} // namespace veln::test
