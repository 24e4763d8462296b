// The screen of an X11 session and the windows on it: one screen the size of the root window
// (its visible part the window manager's work area where one is announced), and the mapped
// top-level windows front to back, each with its process (from _NET_WM_PID) and title. Windows
// that bypass the window manager (menus, tooltips, overlays) are listed above the normal layer.
// Owns its own display connection. Main thread.
#pragma once

#include "platform/Screens.h"

#include <memory>

struct _XDisplay;

namespace veln::x11 {

class X11Screens final : public Screens {
public:
    // The layer given to override-redirect windows; managed windows are on layer 0.
    static constexpr int overlayLayer = 25;

    // Nothing when the display cannot be opened (`displayName` null: the session's $DISPLAY).
    static std::shared_ptr<X11Screens> open(const char* displayName = nullptr);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    std::vector<Screen> screens() override;
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;

private:
    explicit X11Screens(_XDisplay* display) : m_display(display) {}

    _XDisplay* m_display;
};

} // namespace veln::x11
