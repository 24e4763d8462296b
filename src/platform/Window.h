// One window of the desktop: title, style, title-bar look, frame, hosted view and will-close
// handlers. Made by the WindowSystem, owned by whoever keeps the shared pointer. Main thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veln {

enum class WindowStyle : unsigned {
    titled = 1u << 0,
    closable = 1u << 1,
    miniaturizable = 1u << 2,
    resizable = 1u << 3,
    fullSizeContentView = 1u << 4,
};

// A set of WindowStyle bits.
class WindowStyleMask {
public:
    WindowStyleMask() = default;
    WindowStyleMask(std::initializer_list<WindowStyle> styles)
    {
        for (auto s : styles)
            m_bits |= static_cast<unsigned>(s);
    }
    bool has(WindowStyle s) const { return (m_bits & static_cast<unsigned>(s)) != 0; }
    unsigned bits() const { return m_bits; }
    bool operator==(const WindowStyleMask&) const = default;

private:
    unsigned m_bits = 0;
};

class Window : public std::enable_shared_from_this<Window> {
public:
    using CloseHandler = std::function<void()>;

    Window(std::shared_ptr<View> content, WindowStyleMask styles, Rect frame);
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    WindowStyleMask styleMask() const { return m_styles; }

    bool titlebarAppearsTransparent() const { return m_titlebarTransparent; }
    void setTitlebarAppearsTransparent(bool on) { m_titlebarTransparent = on; }
    bool titleHidden() const { return m_titleHidden; }
    void setTitleHidden(bool on) { m_titleHidden = on; }
    bool movableByBackground() const { return m_movableByBackground; }
    void setMovableByBackground(bool on) { m_movableByBackground = on; }
    bool releasedWhenClosed() const { return m_releasedWhenClosed; }
    void setReleasedWhenClosed(bool on) { m_releasedWhenClosed = on; }

    const std::shared_ptr<View>& contentView() const { return m_content; }
    Rect frame() const { return m_frame; }
    void setFrameOrigin(Point origin) { m_frame.origin = origin; }

    // Centres the window on the desktop's screen.
    virtual void center() = 0;
    // Shows the window, makes it key and brings it in front of the others.
    virtual void makeKeyAndOrderFront() = 0;
    bool isVisible() const { return m_visible; }
    bool isKey() const { return m_key; }

    // Closes the window: the will-close handlers run first, in the order they were added, then the
    // window leaves the screen. Closing a closed window does nothing.
    void close();
    void onWillClose(CloseHandler handler) { m_closeHandlers.push_back(std::move(handler)); }
    int closeCount() const { return m_closeCount; }

protected:
    // Called after a window left the screen, so the desktop can update its order.
    virtual void didClose() = 0;

    bool m_visible = false;
    bool m_key = false;

private:
    std::shared_ptr<View> m_content;
    WindowStyleMask m_styles;
    Rect m_frame;
    std::string m_title;
    bool m_titlebarTransparent = false;
    bool m_titleHidden = false;
    bool m_movableByBackground = false;
    bool m_releasedWhenClosed = true;
    int m_closeCount = 0;
    std::vector<CloseHandler> m_closeHandlers;
};

} // namespace veln
