// The ghost's surface on an X11 screen: an override-redirect window (no window manager frames,
// stacks or focuses it) whose input shape is empty, so clicks fall through to the application
// below and the input focus never moves. It is drawn with Cairo and Pango into a pixmap the server
// repaints from by itself: on an ARGB visual when a compositor runs (translucent), as an opaque
// pill otherwise. Owns its own display connection. Made, used and dropped on main.
#pragma once

#include "platform/OverlayPanel.h"

#include <functional>
#include <memory>
#include <optional>

namespace veln::x11 {

class X11OverlayPanel final : public OverlayPanel {
public:
    // Nothing when the display cannot be opened (`displayName` null: the session's $DISPLAY).
    static std::shared_ptr<X11OverlayPanel> open(const char* displayName = nullptr);
    ~X11OverlayPanel() override;
    X11OverlayPanel(const X11OverlayPanel&) = delete;
    X11OverlayPanel& operator=(const X11OverlayPanel&) = delete;

    void setIcon(const Image& icon) override;
    // Places the window at once whatever the transition: the fade and the slide are the
    // compositor's to animate, and X11 has no common way to ask it.
    void present(const OverlayLayout& layout, Rect frame, OverlayTransition transition) override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    Rect frame() const override { return m_frame; }

    // Told true when the panel goes on screen and false when it leaves it (also when it is dropped
    // while shown), so the desktop's key tap holds the suggestion keys only while a ghost shows.
    void setVisibilityHandler(std::function<void(bool)> handler) { m_visibilityHandler = std::move(handler); }

    // The panel's X window (an XID).
    unsigned long window() const;
    // Whether it draws on an ARGB visual (a compositor ran when it was opened).
    bool translucent() const;

private:
    struct Connection;
    explicit X11OverlayPanel(std::unique_ptr<Connection> connection);
    void draw(const OverlayLayout& layout, int width, int height);

    std::unique_ptr<Connection> m_x;
    Image m_icon;
    Rect m_frame;
    bool m_visible = false;
    std::function<void(bool)> m_visibilityHandler;
};

} // namespace veln::x11
