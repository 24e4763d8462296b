#include "wayland/WestonSession.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::test {

namespace {

using namespace std::chrono_literals;

const char* const launcherPaths[] = {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

// One line from a child's pipe (`buffer` keeps what came after it); nothing after `timeout`.
std::optional<std::string> readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto nl = buffer.find('\n'); nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char chunk[256];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Polls `ready` every 50 ms until it holds; false after `timeout`.
template <typename Ready>
bool within(std::chrono::milliseconds timeout, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 50);
    }
    return true;
}

std::optional<std::string> busCall(GDBusConnection* bus, const char* method, GVariant* arguments)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus",
                                                  method ? "org.a11y.Bus" : "org.freedesktop.DBus.Properties",
                                                  method ? method : "Set", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  2000, nullptr, nullptr);
    if (!reply)
        return std::nullopt;
    std::string value;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        value = text ? text : "";
    }
    g_variant_unref(reply);
    return value;
}

} // namespace

WestonSession::WestonSession(const std::string& ibusAddress)
{
    if (!start(ibusAddress) && m_failure.empty())
        m_failure = m_westonMissing;
}

pid_t WestonSession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd)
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
        if (log >= 0) {
            ::dup2(log, 1);
            ::dup2(log, 2);
        }
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::setpgid(pid, group == 0 ? pid : group);
    if (m_group == 0)
        m_group = pid;
    m_children.push_back(pid);
    return pid;
}

bool WestonSession::start(const std::string& ibusAddress)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veln-wayland-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        m_failure = "cannot make a session folder";
        return false;
    }
    m_folder = pattern;
    // What our processes start (the accessibility bus and its registry) becomes ours to reap.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_log = ::open((m_folder + "/session.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<std::string> env{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                                 "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder, "LANG=C.UTF-8",
                                 "GSETTINGS_BACKEND=memory"};

    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return false;
    }
    spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-noreset"},
          env, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string buffer;
    const auto number = readLine(displayPipe[0], buffer, 15s);
    ::close(displayPipe[0]);
    if (!number || number->empty()) {
        m_failure = "Xvfb did not start";
        return false;
    }
    const std::string display = ":" + *number;
    m_keyboard = XOpenDisplay(display.c_str());
    if (!m_keyboard) {
        m_failure = "no connection to " + display;
        return false;
    }

    // The compositor, its output one window of the X server; no configuration of the machine's.
    const std::string socket = "wayland-veln";
    std::vector<std::string> westonEnv = env;
    westonEnv.push_back("DISPLAY=" + display);
    const pid_t weston = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + socket,
                                "--width=1000", "--height=700", "--idle-time=0", "--no-config"},
                               westonEnv);
    ::Window output = 0;
    const bool shown = within(15s, [&] {
        int status = 0;
        if (::waitpid(weston, &status, WNOHANG) == weston) {
            std::erase(m_children, weston);
            return true;
        }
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
        return output != 0 && std::filesystem::exists(m_folder + "/" + socket);
    });
    if (!shown || !output) {
        m_westonMissing = "weston did not start with its X11 backend (is weston installed? scripts/bootstrap "
                          "installs it); its log: " + m_folder + "/session.log";
        return false;
    }
    // The user's keys go to the compositor's window.
    XWarpPointer(m_keyboard, None, output, 0, 0, 0, 0, 500, 350);
    XSetInputFocus(m_keyboard, output, RevertToParent, CurrentTime);
    XSync(m_keyboard, False);

    // A session bus of our own, without service activation, and the accessibility bus on it.
    const std::string config = m_folder + "/session-bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << m_folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return false;
    }
    spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(addressPipe[1])},
          env, addressPipe[1]);
    ::close(addressPipe[1]);
    buffer.clear();
    const auto busAddress = readLine(addressPipe[0], buffer, 10s);
    ::close(addressPipe[0]);
    if (!busAddress || busAddress->empty()) {
        m_failure = "dbus-daemon did not start";
        return false;
    }
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + *busAddress);
    const char* launcher = nullptr;
    for (const char* path : launcherPaths)
        if (::access(path, X_OK) == 0)
            launcher = path;
    if (!launcher) {
        m_failure = "at-spi-bus-launcher not found (at-spi2-core)";
        return false;
    }
    spawn({launcher, "--launch-immediately"}, env);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress->c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus) {
        m_failure = "cannot reach the session bus";
        return false;
    }
    std::string accessibilityAddress;
    within(10s, [&] {
        accessibilityAddress = busCall(bus, "GetAddress", nullptr).value_or("");
        return !accessibilityAddress.empty();
    });
    busCall(bus, nullptr, g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)));
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (accessibilityAddress.empty()) {
        m_failure = "the accessibility bus did not start";
        return false;
    }

    // gedit as a Wayland client only, typing through IBus's GTK module.
    std::vector<std::string> editorEnv = env;
    for (const std::string& entry :
         {"WAYLAND_DISPLAY=" + socket, std::string("GDK_BACKEND=wayland"), std::string("GTK_IM_MODULE=ibus"),
          "IBUS_ADDRESS=" + ibusAddress})
        editorEnv.push_back(entry);
    gchar* gedit = g_find_program_in_path("gedit");
    const bool installed = gedit != nullptr;
    g_free(gedit);
    m_editorEnv = editorEnv;
    m_editor = installed ? launchEditor() : -1;
    if (m_editor < 0) {
        m_failure = "gedit did not start (is gedit installed? scripts/bootstrap installs it)";
        return false;
    }

    // This process reads the session's applications, as veln does in it.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
    ::setenv("AT_SPI_BUS_ADDRESS", accessibilityAddress.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", (m_folder + "/" + socket).c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::setenv("DISPLAY", display.c_str(), 1); // the X server beside the compositor, as Xwayland is
    return true;
}

WestonSession::~WestonSession()
{
    if (m_keyboard)
        XCloseDisplay(m_keyboard);
    if (m_group > 0)
        ::kill(-m_group, SIGTERM);
    for (const pid_t child : m_children) {
        const bool ended = within(5s, [child] { return ::waitpid(child, nullptr, WNOHANG) != 0; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    // What the accessibility launcher started became ours when it ended.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (m_log >= 0)
        ::close(m_log);
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

void WestonSession::type(const std::string& text)
{
    const ::KeyCode shiftKey = XKeysymToKeycode(m_keyboard, XK_Shift_L);
    for (const char c : text) {
        const KeySym symbol = static_cast<unsigned char>(c); // printable ASCII: the key symbol is the character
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

pid_t WestonSession::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<std::string> all = m_editorEnv;
    for (const auto& entry : env) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(all, [&](const std::string& e) { return e.starts_with(name); });
        all.push_back(entry);
    }
    return spawn(argv, all);
}

bool WestonSession::end(pid_t pid)
{
    if (pid == m_editor || std::find(m_children.begin(), m_children.end(), pid) == m_children.end())
        return false;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::erase(m_children, pid);
    return true;
}

int WestonSession::pixelsOfColour(unsigned rgb)
{
    const int width = DisplayWidth(m_keyboard, DefaultScreen(m_keyboard));
    const int height = DisplayHeight(m_keyboard, DefaultScreen(m_keyboard));
    XImage* image = XGetImage(m_keyboard, DefaultRootWindow(m_keyboard), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            count += (XGetPixel(image, x, y) & 0xFFFFFF) == rgb;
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
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* pixels = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<std::uint32_t*>(pixels + y * stride)[x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    cairo_surface_mark_dirty(picture);
    XDestroyImage(image);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const bool written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    return written;
}

} // namespace veln::test
