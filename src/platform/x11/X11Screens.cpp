#include "platform/x11/X11Screens.h"

#include "platform/x11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace veln::x11 {

std::shared_ptr<X11Screens> X11Screens::open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    ignoreXErrors();
    return std::shared_ptr<X11Screens>(new X11Screens(display));
}

X11Screens::~X11Screens()
{
    XCloseDisplay(m_display);
}

std::vector<Screen> X11Screens::screens()
{
    const int number = DefaultScreen(m_display);
    const double width = DisplayWidth(m_display, number);
    const double height = DisplayHeight(m_display, number);
    Screen screen{Rect(0, 0, width, height), Rect(0, 0, width, height)};
    // The work area is given from the top left; screens count from the bottom left.
    const auto area = windowProperty32(m_display, DefaultRootWindow(m_display), "_NET_WORKAREA", XA_CARDINAL, 4);
    if (area.size() == 4 && area[2] > 0 && area[3] > 0) {
        const auto x = static_cast<double>(area[0]), top = static_cast<double>(area[1]);
        const auto w = static_cast<double>(area[2]), h = static_cast<double>(area[3]);
        screen.visibleFrame = Rect(x, height - top - h, w, h);
    }
    return {screen};
}

std::optional<std::vector<WindowInfo>> X11Screens::onScreenWindows()
{
    const ::Window rootWindow = DefaultRootWindow(m_display);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, rootWindow, &root, &parent, &children, &count))
        return std::nullopt;
    std::vector<WindowInfo> out;
    // The tree lists the root's children bottom to top.
    for (unsigned int i = count; i-- > 0;) {
        const ::Window window = children[i];
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(m_display, window, &attributes) || attributes.map_state != IsViewable
            || attributes.c_class == InputOnly)
            continue;
        WindowInfo info;
        info.number = static_cast<std::int64_t>(window);
        // A window manager frames its clients: the process and title are the client's.
        ::Window client = window;
        if (const auto owner = windowOwner(m_display, window)) {
            info.ownerPid = owner->pid;
            info.ownerName = programName(owner->pid);
            client = owner->client;
        }
        info.name = windowTitle(m_display, client);
        info.layer = attributes.override_redirect ? overlayLayer : 0;
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(m_display, window, rootWindow, 0, 0, &x, &y, &child);
        info.bounds = Rect(x, y, attributes.width, attributes.height);
        out.push_back(std::move(info));
    }
    if (children)
        XFree(children);
    return out;
}

} // namespace veln::x11
