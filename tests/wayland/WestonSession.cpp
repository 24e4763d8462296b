#include "wayland/WestonSession.h"

#include "support/ScreenPng.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gio/gio.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <csignal>
#include <poll.h>

namespace veln::test {

using namespace std::chrono_literals;

WestonSession::WestonSession()
{
    if (!start() && m_failure.empty())
        m_failure = m_westonMissing;
}

bool WestonSession::start()
{
    if (!m_processes.open("veln-wayland", m_failure))
        return false;
    std::vector<std::string> env = m_processes.baseEnvironment();
    const auto display = m_processes.startXServer("1024x768x24", m_failure);
    if (!display)
        return false;
    m_keyboard = XOpenDisplay(display->c_str());
    if (!m_keyboard) {
        m_failure = "no connection to " + *display;
        return false;
    }

    // The compositor, its output one window of the X server; no configuration of the machine's.
    const std::string socket = "wayland-veln";
    const pid_t weston = m_processes.spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + socket,
                                            "--width=1000", "--height=700", "--idle-time=0", "--no-config"},
                                           SessionProcesses::withEnvironment(env, {"DISPLAY=" + *display}));
    ::Window output = 0;
    const bool shown = SessionProcesses::within(15s, [&] {
        if (SessionProcesses::reapWithin(weston, 0ms))
            return true;
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_keyboard, DefaultRootWindow(m_keyboard), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !output; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_keyboard, children[i], &attributes) && attributes.map_state == IsViewable)
                    output = children[i];
            }
            if (children)
                XFree(children);
        }
        return output != 0 && std::filesystem::exists(folder() + "/" + socket);
    });
    if (!shown || !output) {
        m_westonMissing = "weston did not start with its X11 backend (is weston installed? scripts/bootstrap "
                          "installs it); its log: " + folder() + "/session.log";
        return false;
    }
    // The user's keys go to the compositor's window.
    XWarpPointer(m_keyboard, None, output, 0, 0, 0, 0, 500, 350);
    XSetInputFocus(m_keyboard, output, RevertToParent, CurrentTime);
    XSync(m_keyboard, False);

    const auto busAddress = m_processes.startSessionBus(env, m_failure);
    if (!busAddress)
        return false;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + *busAddress);
    const auto accessibilityAddress = m_processes.startAccessibilityBus(env, m_failure);
    if (!accessibilityAddress)
        return false;
    // The input method's daemon owns its name on the session's bus, as a desktop's daemon does:
    // GTK 4's module, and GTK 3's in a browser, hand it keys only then.
    m_ibus = std::make_unique<IBusSession>(false, *busAddress);
    if (!m_ibus->running()) {
        m_failure = m_ibus->failure();
        return false;
    }

    // The session's programs are Wayland clients only (no DISPLAY), typing through IBus.
    m_clientEnv = SessionProcesses::withEnvironment(
        env, {"WAYLAND_DISPLAY=" + socket, "GDK_BACKEND=wayland", "GTK_IM_MODULE=ibus", "IBUS_ADDRESS=" + m_ibus->address()});
    gchar* gedit = g_find_program_in_path("gedit");
    const bool installed = gedit != nullptr;
    g_free(gedit);
    m_editor = installed ? launchEditor() : -1;
    if (m_editor < 0) {
        m_failure = "gedit did not start (is gedit installed? scripts/bootstrap installs it)";
        return false;
    }

    // This process reads the session's applications, as veln does in it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
    ::setenv("AT_SPI_BUS_ADDRESS", accessibilityAddress->c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", (folder() + "/" + socket).c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("DISPLAY", display->c_str(), 1); // the X server beside the compositor, as Xwayland is
    return true;
}

WestonSession::~WestonSession()
{
    if (m_keyboard)
        XCloseDisplay(m_keyboard);
    // The daemon before the bus it is on.
    m_ibus.reset();
    m_processes.stop();
}

void WestonSession::type(const std::string& text)
{
    const ::KeyCode shiftKey = XKeysymToKeycode(m_keyboard, XK_Shift_L);
    for (const char c : text) {
        // Printable ASCII: the key symbol is the character; a line feed is Return.
        const KeySym symbol = c == '\n' ? XK_Return : static_cast<unsigned char>(c);
        const ::KeyCode key = XKeysymToKeycode(m_keyboard, symbol);
        if (key == 0)
            continue;
        const bool shifted = XkbKeycodeToKeysym(m_keyboard, key, 0, 0) != symbol;
        if (shifted)
            XTestFakeKeyEvent(m_keyboard, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(m_keyboard, key, True, CurrentTime);
        XTestFakeKeyEvent(m_keyboard, key, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_keyboard, shiftKey, False, CurrentTime);
    }
    XFlush(m_keyboard);
}

void WestonSession::press(unsigned long keySym)
{
    const ::KeyCode key = XKeysymToKeycode(m_keyboard, keySym);
    XTestFakeKeyEvent(m_keyboard, key, True, CurrentTime);
    XTestFakeKeyEvent(m_keyboard, key, False, CurrentTime);
    XFlush(m_keyboard);
}

pid_t WestonSession::launchEditor()
{
    return launch({"gedit", "--standalone"});
}

pid_t WestonSession::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd,
                            int stdoutFd)
{
    return m_processes.spawn(argv, SessionProcesses::withEnvironment(m_clientEnv, env), stdinFd, stdoutFd);
}

bool WestonSession::end(pid_t pid)
{
    return pid != m_editor && m_processes.end(pid, SIGTERM);
}

int WestonSession::pixelsOfColour(unsigned rgb, int tolerance)
{
    auto channel = [](unsigned long pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    const bool bluish = channel(rgb, 0) > channel(rgb, 16);
    const auto near = [&](unsigned long pixel) {
        if (tolerance == 0)
            return pixel == rgb;
        for (const int shift : {16, 8, 0})
            if (std::abs(channel(pixel, shift) - channel(rgb, shift)) > tolerance)
                return false;
        return !bluish || channel(pixel, 0) > channel(pixel, 16);
    };
    const int width = DisplayWidth(m_keyboard, DefaultScreen(m_keyboard));
    const int height = DisplayHeight(m_keyboard, DefaultScreen(m_keyboard));
    XImage* image = XGetImage(m_keyboard, DefaultRootWindow(m_keyboard), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += near(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return count;
}

bool WestonSession::saveScreenshot(const std::string& path)
{
    const int width = DisplayWidth(m_keyboard, DefaultScreen(m_keyboard));
    const int height = DisplayHeight(m_keyboard, DefaultScreen(m_keyboard));
    XImage* image = XGetImage(m_keyboard, DefaultRootWindow(m_keyboard), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool written =
        writeScreenPng(path, width, height, [&](int x, int y) { return static_cast<std::uint32_t>(XGetPixel(image, x, y)); });
    XDestroyImage(image);
    return written;
}

} // namespace veln::test
