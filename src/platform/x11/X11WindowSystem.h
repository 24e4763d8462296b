// The desktop's windows where the real X11 session shows the ghost: overlay panels are X11 windows
// on the session's screen, while the application's own windows stay with the window system it
// wraps (rendered by the view layer and shown in the browser). Main thread.
//
// Only the factory is declared here: the platform's Window would otherwise meet Xlib's in the
// files of this folder that are compiled together.
#pragma once

#include <functional>
#include <memory>

namespace veln {
class WindowSystem;
}

namespace veln::x11 {

// `windows`, with overlay panels made on the session's screen (its own when the display cannot be
// opened). `overlayShown`, when set, is told each time one of those panels goes on screen (true)
// or leaves it (false).
std::shared_ptr<WindowSystem> makeX11WindowSystem(std::shared_ptr<WindowSystem> windows,
                                                  std::function<void(bool)> overlayShown = {});

} // namespace veln::x11
