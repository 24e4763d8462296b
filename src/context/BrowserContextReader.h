// What the system knows about web browsers: the supported ones and how to address each by script.
// Focus tracking, painting, the coordinator and context gathering use target(for:) as their
// "is this a supported browser" test. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln::BrowserContextReader {

struct ScriptTarget {
    // The application name a script addresses.
    std::string appName;
    // Documents (Safari) rather than tabs of windows (Chromium).
    bool safariDialect = false;

    bool operator==(const ScriptTarget&) const = default;
};

// An exact, case-sensitive match of the bundle identifier; nothing for any other browser or app.
std::optional<ScriptTarget> target(std::string_view bundleID);

} // namespace veln::BrowserContextReader
