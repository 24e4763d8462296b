// What the system knows about web browsers: the supported ones and how to address each by script,
// the front tab's address and title asked through that script, and the short page line made from
// them ("Looking at <title> — <host/first segment>"). Focus tracking and the coordinator use
// target(for:) as their "is this a supported browser" test. Stateless; any thread.
//
// For the coordinator: frontTab() blocks until the browser answers (at most kQueryTimeout), so
// call it, and contextLine() on its answer, from a background job and commit the line on main.
#pragma once

#include "base/Clock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veln {
class ProcessRunner;
}

namespace veln::BrowserContextReader {

struct ScriptTarget {
    // The application name a script addresses.
    std::string appName;
    // Documents (Safari) rather than tabs of windows (Chromium).
    bool safariDialect = false;
    // Whether the browser answers the script at all; the browsers of a Linux desktop do not, and
    // their page is read from the accessibility tree alone.
    bool scriptable = true;

    bool operator==(const ScriptTarget&) const = default;
};

struct FrontTab {
    std::string title;
    std::string url;
    bool operator==(const FrontTab&) const = default;
};

// The script runner and its limits. A browser that hangs (waiting for the user to allow
// automation, say) must not hold a background thread for ever.
inline constexpr const char* kScriptRunner = "/usr/bin/osascript";
inline constexpr Millis kQueryTimeout{2000};
inline constexpr Millis kKillGrace{200};
inline constexpr std::size_t kMaxScriptOutput = 64 * 1024;

// An exact, case-sensitive match of the bundle identifier; nothing for any other browser or app.
std::optional<ScriptTarget> target(std::string_view bundleID);

// Whether the script route can ask this browser here: it answers scripts and the platform's
// process runner can start the script runner (Linux has none).
bool scriptRouteAvailable(const ScriptTarget& target);

// The fixed script that asks the browser for its front tab ("address\ntitle").
std::string frontTabScript(const ScriptTarget& target);

// The front tab of the browser's front window through `runner`; nothing for an unsupported or
// unscriptable browser, a browser without windows, a refused or timed-out request, output that is not exactly
// an address line and a title line, an empty title, or an empty or sensitive address. While a
// query to one browser runs, another query to the same browser answers nothing at once.
std::optional<FrontTab> frontTab(std::string_view bundleID, ProcessRunner& runner);
// The same through the installed platform's process runner; nothing, without running anything,
// where the script runner is not installed.
std::optional<FrontTab> frontTab(std::string_view bundleID);

// The page line; empty when the title and the address both clean to nothing.
std::string contextLine(std::string_view title, std::string_view url);
// Without scheme, leading "www.", query and fragment, percent-decoded, hyphens as spaces, without
// one trailing slash, at most 120 characters.
std::string cleanURL(std::string_view url);
// The cleaned address up to its second "/": host and first path segment.
std::string briefURL(std::string_view url);
// One line, cut before the first " for sale ", " | " or " for sale," (any case), trimmed.
std::string cleanTitle(std::string_view title);

} // namespace veln::BrowserContextReader
