#include "x11/HeadlessDesktop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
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

const char* const launcherPaths[] = {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

// The processes of one process group, from /proc.
std::vector<pid_t> groupMembers(pid_t group)
{
    std::vector<pid_t> members;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid pgrp: the command may hold spaces and parentheses, so count from the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        pid_t pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group)
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

// Blocks on a private GLib context until the session bus has an owner for `name`.
bool waitForBusName(GDBusConnection* connection, const char* name, std::chrono::milliseconds timeout)
{
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    struct Wait {
        bool owned = false;
        bool expired = false;
    } wait;
    const guint watch = g_bus_watch_name_on_connection(
        connection, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Wait*>(data)->owned = true; },
        nullptr, &wait, nullptr);
    GSource* deadline = g_timeout_source_new(static_cast<guint>(timeout.count()));
    g_source_set_callback(
        deadline, [](gpointer data) -> gboolean { static_cast<Wait*>(data)->expired = true; return G_SOURCE_REMOVE; },
        &wait, nullptr);
    g_source_attach(deadline, context);
    while (!wait.owned && !wait.expired)
        g_main_context_iteration(context, TRUE);
    g_source_destroy(deadline);
    g_source_unref(deadline);
    g_bus_unwatch_name(watch);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return wait.owned;
}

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

pid_t HeadlessDesktop::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd,
                             int stdoutFd, int extraFd)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t group = m_group;
    const int log = m_log;

    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::setpgid(0, group);
        // Whatever becomes of the test program, the session goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(126);
        if (stdinFd >= 0)
            ::dup2(stdinFd, 0);
        if (stdoutFd >= 0)
            ::dup2(stdoutFd, 1);
        if (log >= 0)
            ::dup2(log, 2);
        if (extraFd >= 0)
            ::fcntl(extraFd, F_SETFD, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, group == 0 ? pid : group);
    if (m_group == 0)
        m_group = pid;
    m_children.push_back(pid);
    return pid;
}

bool HeadlessDesktop::reapWithin(pid_t pid, std::chrono::milliseconds timeout)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(timeout.count()));
        ::close(fd);
    }
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

std::optional<std::string> HeadlessDesktop::readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (auto nl = buffer.find('\n'); nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

bool HeadlessDesktop::start(std::string& failure)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veln-x11-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        failure = "cannot make a session folder";
        return false;
    }
    m_folder = pattern;
    // What our processes start (the accessibility bus and its registry) becomes ours to reap when
    // its parent ends first.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The session's own diagnostics, kept apart from the test output.
    m_log = ::open((m_folder + "/session.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int log = m_log;

    std::vector<std::string> env{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                                 "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder, "LANG=C.UTF-8",
                                 "GSETTINGS_BACKEND=memory"};

    // The X server picks a free display and tells which once it accepts connections.
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
           "-noreset"},
          env, -1, log, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string buffer;
    auto number = readLine(displayPipe[0], buffer, 15s);
    ::close(displayPipe[0]);
    if (!number || number->empty()) {
        failure = "Xvfb did not start (is it installed? scripts/bootstrap installs it)";
        return false;
    }
    m_display = ":" + *number;
    env.push_back("DISPLAY=" + m_display);

    // A session bus of our own, without service activation: nothing starts behind our back.
    const std::string config = m_folder + "/session-bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << m_folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(addressPipe[1])},
          env, -1, log, addressPipe[1]);
    ::close(addressPipe[1]);
    buffer.clear();
    auto address = readLine(addressPipe[0], buffer, 10s);
    ::close(addressPipe[0]);
    if (!address || address->empty()) {
        failure = "dbus-daemon did not start";
        return false;
    }
    m_busAddress = *address;
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);

    const char* launcher = nullptr;
    for (const char* path : launcherPaths) {
        if (::access(path, X_OK) == 0)
            launcher = path;
    }
    if (!launcher) {
        failure = "at-spi-bus-launcher not found (at-spi2-core)";
        return false;
    }
    spawn({launcher, "--launch-immediately"}, env, -1, log, -1);

    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        m_busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        failure = std::string("cannot reach the session bus: ") + (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }
    std::string accessibilityAddress;
    if (waitForBusName(bus, "org.a11y.Bus", 10s)) {
        g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                                    g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                      &error);
        if (reply) {
            const gchar* value = nullptr;
            g_variant_get(reply, "(&s)", &value);
            accessibilityAddress = value ? value : "";
            g_variant_unref(reply);
        }
        g_clear_error(&error);
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (accessibilityAddress.empty()) {
        failure = "the accessibility bus did not start";
        return false;
    }

    int toEditor[2];
    int fromEditor[2];
    if (::pipe2(toEditor, O_CLOEXEC) != 0 || ::pipe2(fromEditor, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    m_editorPid = spawn({VELN_TEST_EDITOR}, env, toEditor[0], fromEditor[1], -1);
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
    ::setenv("AT_SPI_BUS_ADDRESS", accessibilityAddress.c_str(), 1);
    return true;
}

std::optional<std::string> HeadlessDesktop::editor(const std::string& command, std::chrono::milliseconds timeout)
{
    const std::string line = command + "\n";
    if (::write(m_editorIn, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    return readLine(m_editorOut, m_editorBuffer, timeout);
}

std::string HeadlessDesktop::editorTextBecomes(const std::string& expected, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        text = editor("text").value_or("").substr(5);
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
    const std::string config = m_folder + "/openbox-rc.xml";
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
    if (argv.empty())
        return -1;
    std::vector<std::string> all;
    for (const auto& entry : m_env) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const auto& e) { return e.starts_with(name); });
        if (!replaced)
            all.push_back(entry);
    }
    all.insert(all.end(), env.begin(), env.end());
    return spawn(argv, all, -1, m_log, -1);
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

bool HeadlessDesktop::end(pid_t pid, int signal)
{
    // Only a program of this session that has not been reaped yet: its number may be another's now.
    if (pid <= 0 || std::find(m_children.begin(), m_children.end(), pid) == m_children.end())
        return false;
    ::kill(pid, signal);
    const bool ended = reapWithin(pid, std::chrono::milliseconds(5000));
    if (ended)
        std::erase(m_children, pid);
    return ended;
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
    if (m_group > 0) {
        // The group holds what we started and what they started (the accessibility bus and its
        // registry), and nothing else.
        ::kill(-m_group, SIGCONT);
        ::kill(-m_group, SIGTERM);
        bool allEnded = true;
        for (pid_t pid : groupMembers(m_group))
            allEnded = reapWithin(pid, 3000ms) && allEnded;
        if (!allEnded) {
            ::kill(-m_group, SIGKILL);
            for (pid_t pid : groupMembers(m_group))
                reapWithin(pid, 3000ms);
        }
        m_group = 0;
    }
    m_children.clear();
    if (m_log >= 0)
        ::close(m_log);
    m_log = -1;
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }
}

} // namespace veln::test
