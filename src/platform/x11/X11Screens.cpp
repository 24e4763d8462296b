#include "platform/x11/X11Screens.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <system_error>

namespace veln::x11 {

namespace {

// A window that goes away between the listing and the reading of its properties raises an X error,
// which by default would end the program.
int screensIgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The 32-bit items of a window property (CARDINAL), empty when it is missing.
std::vector<long> screensCardinals(Display* display, ::Window window, const char* name, long maxItems)
{
    std::vector<long> out;
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, atom, 0, maxItems, False, XA_CARDINAL, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto* items = reinterpret_cast<const long*>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return out;
}

std::string screensWindowTitle(Display* display, ::Window window)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
        && data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

std::string screensProgramName(std::int32_t pid)
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : exe.filename().string();
}

} // namespace

std::shared_ptr<X11Screens> X11Screens::open(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    XSetErrorHandler(screensIgnoreXError);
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
    const auto area = screensCardinals(m_display, DefaultRootWindow(m_display), "_NET_WORKAREA", 4);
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
        auto pid = screensCardinals(m_display, window, "_NET_WM_PID", 1);
        if (pid.empty()) {
            ::Window r = 0, p = 0, *inner = nullptr;
            unsigned int n = 0;
            if (XQueryTree(m_display, window, &r, &p, &inner, &n)) {
                for (unsigned int j = 0; j < n && pid.empty(); ++j) {
                    pid = screensCardinals(m_display, inner[j], "_NET_WM_PID", 1);
                    if (!pid.empty())
                        client = inner[j];
                }
                if (inner)
                    XFree(inner);
            }
        }
        if (!pid.empty()) {
            info.ownerPid = static_cast<std::int32_t>(pid.front());
            info.ownerName = screensProgramName(info.ownerPid);
        }
        info.name = screensWindowTitle(m_display, client);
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
