#include "context/WindowContext.h"

#include "context/BrowserContextReader.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

#include <algorithm>

namespace veln::WindowContext {

namespace {
// This program's own windows are never context.
constexpr std::string_view kOwnBundleID = "app.tarno.Tarno";
} // namespace

std::optional<RunningApplication> frontmostApplication()
{
    auto platform = Platform::installed();
    if (!platform || !platform->workspace)
        return std::nullopt;
    return platform->workspace->frontmostApplication();
}

std::string frontmostBundle()
{
    auto app = frontmostApplication();
    return app && app->bundleIdentifier ? *app->bundleIdentifier : std::string();
}

std::vector<std::string> visibleAppBundles(double minArea)
{
    Platform& platform = Platform::current();
    std::vector<std::string> out;
    if (!platform.screens || !platform.workspace)
        return out;
    const auto windows = platform.screens->onScreenWindows();
    if (!windows)
        return out;
    for (const WindowInfo& w : *windows) {
        if (w.layer != 0)
            continue;
        if (w.alpha && *w.alpha < 0.5)
            continue;
        if (!w.bounds || w.bounds->width() * w.bounds->height() < minArea)
            continue;
        const auto app = platform.workspace->application(w.ownerPid);
        if (!app || !app->bundleIdentifier)
            continue;
        const std::string& bundle = *app->bundleIdentifier;
        if (bundle == kOwnBundleID || std::find(out.begin(), out.end(), bundle) != out.end())
            continue;
        out.push_back(bundle);
    }
    return out;
}

std::vector<std::string> visibleBrowserBundles()
{
    std::vector<std::string> out;
    for (auto& bundle : visibleAppBundles(kBrowserMinArea))
        if (BrowserContextReader::target(bundle))
            out.push_back(std::move(bundle));
    return out;
}

} // namespace veln::WindowContext
