// Which application is in front and which have windows on screen, front to back, so the context
// sources can also read the pages of browsers that are visible but not in front. Reads the window server's list and the
// running applications of the installed platform. Stateless; main thread (the platform's window
// list and workspace live there).
#pragma once

#include "platform/Workspace.h"

#include <optional>
#include <string>
#include <vector>

namespace veln::WindowContext {

// The installed platform's frontmost application; nothing without a platform or a workspace.
std::optional<RunningApplication> frontmostApplication();
// Its bundle identifier, "" when there is none.
std::string frontmostBundle();

// The smallest window area (points²) that counts for visibleBrowserBundles(): a 300 by 300 window.
inline constexpr double kBrowserMinArea = 90000;

// Bundle identifiers of the applications owning normal (layer 0), mostly opaque (alpha at least
// 0.5 when given) windows of at least `minArea` points², front to back, each once, never this
// program's own; empty when the window list cannot be read.
std::vector<std::string> visibleAppBundles(double minArea);
// The supported browsers among visibleAppBundles(kBrowserMinArea), in the same order.
std::vector<std::string> visibleBrowserBundles();

} // namespace veln::WindowContext
