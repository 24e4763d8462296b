// The desktop's windows: makes windows that host a view and knows which are on screen. The
// application object is told when the last visible window closes. Main thread.
#pragma once

#include "platform/OverlayPanel.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <vector>

namespace veln {

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // A new window sized to the view's fitting size; not on screen until makeKeyAndOrderFront().
    virtual std::shared_ptr<Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) = 0;
    // A new overlay panel, off screen. It is not a window: it never counts among the visible ones.
    virtual std::shared_ptr<OverlayPanel> makeOverlayPanel() = 0;
    // Windows on screen, front-most first.
    virtual std::vector<std::shared_ptr<Window>> visibleWindows() const = 0;
    virtual Rect screenFrame() const = 0;
    // Called after a close leaves no visible window.
    virtual void setLastWindowClosedHandler(std::function<void()> handler) = 0;
};

} // namespace veln
