#include "platform/x11/WindowOrigins.h"

#include "platform/x11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>
#include <memory>
#include <vector>

namespace veln::x11 {

namespace {

struct Shadow {
    double left = 0, right = 0, top = 0, bottom = 0;
};

// The client-side shadow a toolkit draws inside its window, outside the content.
Shadow shadowOf(Display* display, unsigned long window)
{
    const auto extents = windowProperty32(display, window, "_GTK_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (extents.size() != 4)
        return {};
    return {static_cast<double>(extents[0]), static_cast<double>(extents[1]), static_cast<double>(extents[2]),
            static_cast<double>(extents[3])};
}

// The content size of a shown window; nothing when it is gone or not shown.
std::optional<Size> shownContentSize(Display* display, unsigned long window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    const Shadow shadow = shadowOf(display, window);
    return Size{attributes.width - shadow.left - shadow.right, attributes.height - shadow.top - shadow.bottom};
}

// The widest margin a toolkit keeps around its content for resizing.
constexpr double kMaxInset = 64;

// The application windows on the screen: the window manager's list, or the root's children (and
// the clients framed inside them) without one.
std::vector<unsigned long> clientWindows(Display* display)
{
    const ::Window root = DefaultRootWindow(display);
    auto clients = windowProperty32(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    if (!clients.empty())
        return clients;
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            if (auto owner = windowOwner(display, children[i]))
                clients.push_back(owner->client);
        }
        if (children)
            XFree(children);
    }
    return clients;
}

} // namespace

std::unique_ptr<WindowOrigins> WindowOrigins::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    // A window may go away between being listed and being read.
    ignoreXErrors();
    return std::unique_ptr<WindowOrigins>(new WindowOrigins(display));
}

WindowOrigins::~WindowOrigins()
{
    XCloseDisplay(m_display);
}

bool WindowOrigins::answersRelativeToWindow(Point accessibleWindowOrigin, Point contentOrigin)
{
    const bool saysCorner = accessibleWindowOrigin == Point{};
    const bool shownAwayFromCorner = std::abs(contentOrigin.x) > 2 || std::abs(contentOrigin.y) > 2;
    return saysCorner && shownAwayFromCorner;
}

std::optional<Point> WindowOrigins::contentInset(Size shown, Size content)
{
    const double wider = shown.width - content.width;
    const double taller = shown.height - content.height;
    if (std::abs(wider) <= 2 && std::abs(taller) <= 2)
        return Point{};
    if (wider > 0 && taller > 0 && std::abs(wider - taller) <= 2 && wider <= 2 * kMaxInset)
        return Point{std::round(wider / 2), std::round(taller / 2)};
    return std::nullopt;
}

std::optional<unsigned long> WindowOrigins::findWindow(std::int32_t pid, const std::string& title, Size size)
{
    if (m_cachedWindow && m_cachedPid == pid && m_cachedTitle == title) {
        if (auto shown = shownContentSize(m_display, m_cachedWindow); shown && contentInset(*shown, size))
            return m_cachedWindow;
        m_cachedWindow = 0;
    }
    // The process's shown windows of the content's size; its title decides between several.
    std::vector<unsigned long> sized;
    for (unsigned long window : clientWindows(m_display)) {
        if (windowPid(m_display, window) != pid)
            continue;
        if (auto shown = shownContentSize(m_display, window); shown && contentInset(*shown, size))
            sized.push_back(window);
    }
    if (sized.empty())
        return std::nullopt;
    unsigned long found = sized.front();
    for (unsigned long window : sized) {
        if (windowTitle(m_display, window) == title) {
            found = window;
            break;
        }
    }
    m_cachedPid = pid;
    m_cachedTitle = title;
    m_cachedWindow = found;
    return found;
}

std::optional<Point> WindowOrigins::contentOrigin(std::int32_t pid, const std::string& title, Size size)
{
    const auto window = findWindow(pid, title, size);
    if (!window)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(m_display, *window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child)) {
        m_cachedWindow = 0;
        return std::nullopt;
    }
    const Shadow shadow = shadowOf(m_display, *window);
    const auto shown = shownContentSize(m_display, *window);
    const auto inset = shown ? contentInset(*shown, size) : std::nullopt;
    if (!inset)
        return std::nullopt;
    return Point{x + shadow.left + inset->x, y + shadow.top + inset->y};
}

} // namespace veln::x11
