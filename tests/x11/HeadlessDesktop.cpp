#include "x11/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace veln::test {

namespace {

using namespace std::chrono_literals;

std::unique_ptr<HeadlessDesktop>& sharedSlot()
{
    static std::unique_ptr<HeadlessDesktop> session;
    return session;
}

std::string& failureText()
{
    static std::string text;
    return text;
}

// The program's teardown stops the session even when cases failed.
class HeadlessDesktopEnvironment final : public ::testing::Environment {
public:
    void TearDown() override { HeadlessDesktop::stopShared(); }
};
[[maybe_unused]] const auto* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment(new HeadlessDesktopEnvironment);

// The items of a 32-bit window property; empty when it is missing.
std::vector<unsigned long> property32(Display* display, ::Window window, const char* name, Atom type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success && data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

std::vector<::Window> childrenOf(Display* display, ::Window window)
{
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        out.assign(children, children + count);
    if (children)
        XFree(children);
    return out;
}

bool viewable(Display* display, ::Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

void sendToRoot(Display* display, const char* message, ::Window window, long first)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

// Polls `done` every 20 ms until it holds; false after `timeout`.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(20000);
    }
    return true;
}

// Errors of windows that vanish while they are looked at are expected here; the handler before
// comes back once the requests made meanwhile have been answered.
class ErrorsIgnored {
public:
    explicit ErrorsIgnored(Display* display)
        : m_display(display)
        , m_previous(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))
    {
    }
    ~ErrorsIgnored()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

} // namespace

HeadlessDesktop* HeadlessDesktop::shared()
{
    auto& slot = sharedSlot();
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<HeadlessDesktop> session(new HeadlessDesktop());
        if (session->start(failureText()))
            slot = std::move(session);
    }
    return slot.get();
}

const std::string& HeadlessDesktop::failure()
{
    return failureText();
}

void HeadlessDesktop::stopShared()
{
    sharedSlot().reset();
}

HeadlessDesktop::~HeadlessDesktop()
{
    stop();
}

bool HeadlessDesktop::reapWithin(pid_t pid, std::chrono::milliseconds timeout)
{
    return SessionProcesses::reapWithin(pid, timeout);
}

std::optional<std::string> HeadlessDesktop::readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout)
{
    return SessionProcesses::readLine(fd, buffer, timeout);
}

bool HeadlessDesktop::start(std::string& failure)
{
    if (!m_processes.open("veln-x11", failure))
        return false;
    std::vector<std::string> env = m_processes.baseEnvironment();
    const auto display = m_processes.startXServer("1280x800x24", failure);
    if (!display)
        return false;
    m_display = *display;
    env.push_back("DISPLAY=" + m_display);
    const auto address = m_processes.startSessionBus(env, failure);
    if (!address)
        return false;
    m_busAddress = *address;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
    const auto accessibilityAddress = m_processes.startAccessibilityBus(env, failure);
    if (!accessibilityAddress)
        return false;

    int toEditor[2];
    int fromEditor[2];
    if (::pipe2(toEditor, O_CLOEXEC) != 0 || ::pipe2(fromEditor, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    m_editorPid = m_processes.spawn({VELN_TEST_EDITOR}, env, toEditor[0], fromEditor[1]);
    ::close(toEditor[0]);
    ::close(fromEditor[1]);
    m_editorIn = toEditor[1];
    m_editorOut = fromEditor[0];
    auto ready = readLine(m_editorOut, m_editorBuffer, 20s);
    if (ready != "ready") {
        failure = "the test editor did not start: " + ready.value_or("(no answer)");
        return false;
    }

    m_env = env;
    // This process is the accessibility client under test.
    ::setenv("DISPLAY", m_display.c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.c_str(), 1);
    ::setenv("AT_SPI_BUS_ADDRESS", accessibilityAddress->c_str(), 1);
    return true;
}

std::optional<std::string> HeadlessDesktop::editor(const std::string& command, std::chrono::milliseconds timeout)
{
    const std::string line = command + "\n";
    if (::write(m_editorIn, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    return readLine(m_editorOut, m_editorBuffer, timeout);
}

std::string HeadlessDesktop::unescapedText(std::string text)
{
    for (auto at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
        text.replace(at, 2, "\n");
    return text;
}

std::string HeadlessDesktop::editorTextBecomes(const std::string& expected, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        text = unescapedText(editor("text").value_or("").substr(5));
    } while (text != expected && std::chrono::steady_clock::now() < deadline);
    return text;
}

void HeadlessDesktop::pauseEditor(bool paused)
{
    ::kill(m_editorPid, paused ? SIGSTOP : SIGCONT);
}

Display* HeadlessDesktop::x()
{
    if (!m_x)
        m_x = XOpenDisplay(m_display.c_str());
    return m_x;
}

bool HeadlessDesktop::startWindowManager(int desktops)
{
    if (m_windowManager > 0)
        return true;
    Display* display = x();
    if (!display)
        return false;
    const std::string config = folder() + "/openbox-rc.xml";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                             "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>"
                             "<desktops><number>" << desktops << "</number><popupTime>0</popupTime></desktops>"
                             "</openbox_config>\n";
    m_windowManager = launch({"openbox", "--sm-disable", "--config-file", config});
    if (m_windowManager <= 0) {
        m_windowManager = 0;
        return false;
    }
    const ::Window root = DefaultRootWindow(display);
    const bool ready = pollUntil(
        [&] {
            const auto check = property32(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            if (check.size() != 1 || property32(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
                return false;
            const auto count = property32(display, root, "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
            return count.size() == 1 && count[0] == static_cast<unsigned long>(desktops);
        },
        std::chrono::seconds(10));
    if (!ready)
        stopWindowManager();
    return ready;
}

void HeadlessDesktop::stopWindowManager()
{
    if (m_windowManager <= 0)
        return;
    end(m_windowManager, SIGTERM);
    m_windowManager = 0;
    // What it leaves on the root names a window that is gone.
    if (Display* display = x()) {
        XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(display, False);
    }
}

pid_t HeadlessDesktop::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    return m_processes.spawn(argv, SessionProcesses::withEnvironment(m_env, env));
}

unsigned long HeadlessDesktop::windowOf(pid_t pid, std::chrono::milliseconds timeout)
{
    Display* display = x();
    if (!display)
        return 0;
    ErrorsIgnored quiet(display);
    ::Window found = 0;
    pollUntil(
        [&] {
            // Top-level windows, and the clients inside a window manager's frames.
            for (::Window top : childrenOf(display, DefaultRootWindow(display))) {
                std::vector<::Window> candidates{top};
                for (::Window child : childrenOf(display, top))
                    candidates.push_back(child);
                for (::Window window : candidates) {
                    const auto owner = property32(display, window, "_NET_WM_PID", XA_CARDINAL);
                    if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid) && viewable(display, window)) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
    return found;
}

unsigned long HeadlessDesktop::windowOfClass(const std::string& windowClass, std::chrono::milliseconds timeout)
{
    Display* display = x();
    if (!display)
        return 0;
    ErrorsIgnored quiet(display);
    ::Window found = 0;
    auto hasClass = [&](::Window window) {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint))
            return false;
        const bool matches = hint.res_class && windowClass == hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return matches;
    };
    pollUntil(
        [&] {
            for (::Window top : childrenOf(display, DefaultRootWindow(display))) {
                std::vector<::Window> candidates{top};
                for (::Window child : childrenOf(display, top))
                    candidates.push_back(child);
                for (::Window window : candidates) {
                    if (hasClass(window) && viewable(display, window)) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool HeadlessDesktop::end(pid_t pid, int signal)
{
    return m_processes.end(pid, signal);
}

unsigned long HeadlessDesktop::activeWindow()
{
    Display* display = x();
    if (!display)
        return 0;
    ErrorsIgnored quiet(display);
    const ::Window root = DefaultRootWindow(display);
    if (m_windowManager > 0) {
        const auto active = property32(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return active.size() == 1 ? active[0] : 0;
    }
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    // Up to the child of the root.
    for (int depth = 0; depth < 64; ++depth) {
        ::Window rootReturn = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return focus;
        focus = parent;
    }
    return 0;
}

bool HeadlessDesktop::activate(unsigned long window, std::chrono::milliseconds timeout)
{
    Display* display = x();
    if (!display)
        return false;
    if (m_windowManager > 0) {
        // Asked again every half second: a window manager busy with another window's mapping may
        // pass over one request.
        auto nextAsk = std::chrono::steady_clock::now();
        return pollUntil(
            [&] {
                if (activeWindow() == window)
                    return true;
                if (std::chrono::steady_clock::now() >= nextAsk) {
                    sendToRoot(display, "_NET_ACTIVE_WINDOW", window, 2);
                    nextAsk = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                }
                return false;
            },
            timeout);
    }
    {
        ErrorsIgnored quiet(display);
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    return pollUntil([&] { return activeWindow() == window; }, timeout);
}

std::optional<int> HeadlessDesktop::currentDesktop()
{
    Display* display = x();
    if (!display)
        return std::nullopt;
    const auto current = property32(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    if (current.size() != 1)
        return std::nullopt;
    return static_cast<int>(current[0]);
}

bool HeadlessDesktop::switchDesktop(int index, std::chrono::milliseconds timeout)
{
    Display* display = x();
    if (!display || m_windowManager <= 0)
        return false;
    sendToRoot(display, "_NET_CURRENT_DESKTOP", DefaultRootWindow(display), index);
    return pollUntil([&] { return currentDesktop() == index; }, timeout);
}

void HeadlessDesktop::stop()
{
    if (m_x)
        XCloseDisplay(m_x);
    m_x = nullptr;
    if (m_editorIn >= 0)
        ::close(m_editorIn);
    if (m_editorOut >= 0)
        ::close(m_editorOut);
    m_editorIn = m_editorOut = -1;
    m_processes.stop();
}

} // namespace veln::test
