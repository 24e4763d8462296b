// Where a top-level window's content starts on the screen, as the X server places it: for toolkits
// that answer accessible positions relative to their window (GTK 4 on X11) rather than to the
// screen. Finds the process's window by its size and title, and adds the client-side shadow the
// toolkit draws around it. Owned by the accessibility bus's facility; its own display connection;
// main thread.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct _XDisplay;

namespace veln::x11 {

class WindowOrigins {
public:
    // Nothing when the display cannot be opened.
    static std::unique_ptr<WindowOrigins> open();
    ~WindowOrigins();
    WindowOrigins(const WindowOrigins&) = delete;
    WindowOrigins& operator=(const WindowOrigins&) = delete;

    // The screen point of the top left of the content of the process's shown top-level window of
    // this size (the one with this title when several are), or nothing when it has none.
    std::optional<Point> contentOrigin(std::int32_t pid, const std::string& title, Size size);

    // Whether a toolkit answered its window's own position relative to the window itself: it says
    // the window starts at (0, 0) while the server shows the window's content elsewhere.
    static bool answersRelativeToWindow(Point accessibleWindowOrigin, Point contentOrigin);

    // Where content of `content` size starts inside a shown window of `shown` size (its shadow
    // already taken off): at its corner when they match, or inside a margin the toolkit keeps on
    // every side (GTK 4's resize border when no compositor draws its shadow); nothing when the
    // content is not this window's.
    static std::optional<Point> contentInset(Size shown, Size content);

private:
    explicit WindowOrigins(_XDisplay* display) : m_display(display) {}
    std::optional<unsigned long> findWindow(std::int32_t pid, const std::string& title, Size size);

    _XDisplay* m_display;
    // The window last found for a process and title: asked again only when it is gone or resized.
    std::int32_t m_cachedPid = 0;
    std::string m_cachedTitle;
    unsigned long m_cachedWindow = 0;
};

} // namespace veln::x11
