// The desktop's windows: makes windows that host a view and knows which are on screen. The
// application object is told when the last visible window closes. Main thread.
#pragma once

#include "platform/HostedTextField.h"
#include "platform/OverlayPanel.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <string_view>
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

    // A text field of the window that hosts `content`, holding `text` with the caret at its end,
    // that the desktop reaches like any application's field; null where the desktop has no way to
    // see into this program's windows.
    virtual std::shared_ptr<HostedTextField> makeTextField(const View& content, std::string_view text, double fontSize)
    {
        (void)content, (void)text, (void)fontSize;
        return nullptr;
    }
    // The living field with that id, or null.
    virtual std::shared_ptr<HostedTextField> textField(std::string_view id) const
    {
        (void)id;
        return nullptr;
    }
};

} // namespace veln
