#include "context/BrowserContextReader.h"

#include <array>

namespace veln::BrowserContextReader {

namespace {
struct Entry {
    std::string_view bundleID;
    std::string_view appName;
    bool safari;
};

// Variant builds are addressed by the main product's name.
constexpr std::array<Entry, 11> kBrowsers{{
    {"company.thebrowser.Browser", "Arc", false},
    {"company.thebrowser.dia", "Dia", false},
    {"com.google.Chrome", "Google Chrome", false},
    {"com.google.Chrome.canary", "Google Chrome", false},
    {"com.brave.Browser", "Brave Browser", false},
    {"com.brave.Browser.beta", "Brave Browser", false},
    {"com.microsoft.edgemac", "Microsoft Edge", false},
    {"com.vivaldi.Vivaldi", "Vivaldi", false},
    {"com.operasoftware.Opera", "Opera", false},
    {"com.apple.Safari", "Safari", true},
    {"com.apple.SafariTechnologyPreview", "Safari", true},
}};
} // namespace

std::optional<ScriptTarget> target(std::string_view bundleID)
{
    for (const Entry& e : kBrowsers) {
        if (e.bundleID == bundleID)
            return ScriptTarget{std::string(e.appName), e.safari};
    }
    return std::nullopt;
}

} // namespace veln::BrowserContextReader
