#include "gnome/GnomeShellSession.h"
#include "support/SessionProcesses.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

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
const char* const socketName = "veln-gnome";

void pause(std::chrono::milliseconds time)
{
    ::poll(nullptr, 0, static_cast<int>(time.count()));
}

// A call on the session bus; its reply (to unref), or null.
GVariant* call(GDBusConnection* bus, const char* name, const char* path, const char* interface, const char* method,
               GVariant* arguments)
{
    return g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       3000, nullptr, nullptr);
}

std::string stringReply(GVariant* reply)
{
    std::string value;
    if (reply && g_variant_is_of_type(reply, G_VARIANT_TYPE("(s)"))) {
        const gchar* text = nullptr;
        g_variant_get(reply, "(&s)", &text);
        value = text ? text : "";
    }
    if (reply)
        g_variant_unref(reply);
    return value;
}

// Whether the shell's overview shows as `shown` now (asked to show or hide it otherwise); false
// while the shell does not answer.
bool overviewIs(GDBusConnection* bus, bool shown)
{
    GVariant* reply = call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"));
    if (!reply)
        return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool active = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    if (active != shown) {
        if (GVariant* set = call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                                 g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive", g_variant_new_boolean(shown))))
            g_variant_unref(set);
    }
    return active == shown;
}

GDBusConnection* connectTo(const std::string& address)
{
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

} // namespace

GnomeShellSession::GnomeShellSession()
{
    if (!start() && m_failure.empty())
        m_failure = m_shellMissing;
}

pid_t GnomeShellSession::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd,
                               const std::string& log)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int output = log.empty() ? m_log : ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = ::getpid();
    const pid_t group = m_group;
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::setpgid(0, group);
        // Whatever becomes of the test program, the session goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(126);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        if (keepFd >= 0)
            ::fcntl(keepFd, F_SETFD, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (!log.empty() && output >= 0)
        ::close(output);
    ::setpgid(pid, group == 0 ? pid : group);
    if (m_group == 0)
        m_group = pid;
    m_children.push_back(pid);
    return pid;
}

void GnomeShellSession::writeSettings(const std::string& sources)
{
    // The settings every process of the session reads (GSETTINGS_BACKEND=keyfile), written whole and
    // renamed into place, so the shell, which watches the file, never reads half of it.
    const std::string folder = m_folder + "/config/glib-2.0/settings";
    std::filesystem::create_directories(folder);
    {
        std::ofstream file(folder + "/keyfile.new");
        file << "[org/gnome/desktop/interface]\nenable-animations=false\ntoolkit-accessibility=true\n"
                "[org/gnome/desktop/notifications]\nshow-banners=false\n"
                // A key held by a slow test machine must not repeat.
                "[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n"
                "[org/gnome/shell]\nwelcome-dialog-last-shown-version='999'\n"
                "[org/gnome/desktop/input-sources]\nsources="
             << sources << "\n";
    }
    std::filesystem::rename(folder + "/keyfile.new", folder + "/keyfile");
}

void GnomeShellSession::passThroughTheOverview()
{
    GDBusConnection* bus = connectTo(m_busAddress);
    if (!bus)
        return;
    SessionProcesses::within(5s, [&] { return overviewIs(bus, true); });
    SessionProcesses::within(5s, [&] { return overviewIs(bus, false); });
    g_object_unref(bus);
}

// The engine IBus serves every field with now, by name; empty for none.
std::string GnomeShellSession::globalEngine() const
{
    GDBusConnection* ibus = connectTo(m_ibusAddress);
    if (!ibus)
        return {};
    std::string name;
    if (GVariant* reply = call(ibus, "org.freedesktop.IBus", "/org/freedesktop/IBus", "org.freedesktop.DBus.Properties",
                               "Get", g_variant_new("(ss)", "org.freedesktop.IBus", "GlobalEngine"))) {
        // (v) holding the serialised engine description: (sa{sv}s...) with the engine's name third.
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        GVariant* description = g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT) ? g_variant_get_variant(value)
                                                                                     : g_variant_ref(value);
        if (g_variant_is_container(description) && g_variant_n_children(description) > 2) {
            GVariant* child = g_variant_get_child_value(description, 2);
            if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING))
                name = g_variant_get_string(child, nullptr);
            g_variant_unref(child);
        }
        g_variant_unref(description);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    g_object_unref(ibus);
    return name;
}

bool GnomeShellSession::chooseVelnAsTheInputSource()
{
    // Once chosen, the settings stay: IBus forgot the engine of a veln that ended, and a veln started
    // again must make it IBus's engine itself.
    if (!m_velnChosen)
        writeSettings("[('ibus', 'veln')]");
    m_velnChosen = true;
    return SessionProcesses::within(20s, [&] { return globalEngine() == "veln"; });
}

bool GnomeShellSession::start()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veln-gnome-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        m_failure = "cannot make a session folder";
        return false;
    }
    m_folder = pattern;
    gchar* shell = g_find_program_in_path("gnome-shell");
    const bool installed = shell != nullptr;
    g_free(shell);
    if (!installed) {
        m_shellMissing = "gnome-shell is not installed";
        return false;
    }
    // What our processes start (the accessibility bus and its registry) becomes ours to reap.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_log = ::open((m_folder + "/session.log").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::filesystem::create_directories(m_folder + "/components");
    {
        // The component as built, except the program IBus would start: this process serves the
        // engine, and the daemon must not start a veln of its own behind it when the shell asks for
        // the engine while none serves it.
        std::ifstream in(VELN_COMPONENT_FILE);
        std::string component((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = component.find("<exec>");
        const auto close = component.find("</exec>");
        if (open == std::string::npos || close == std::string::npos || close < open) {
            m_failure = std::string("no exec in ") + VELN_COMPONENT_FILE;
            return false;
        }
        component.replace(open + 6, close - open - 6, m_folder + "/no-veln");
        std::ofstream(m_folder + "/components/veln.xml") << component;
    }
    writeSettings("[('xkb', 'us')]");
    std::vector<std::string> env{"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
                                 "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder,
                                 "XDG_CONFIG_HOME=" + m_folder + "/config", "XDG_CACHE_HOME=" + m_folder + "/cache",
                                 "LANG=C.UTF-8", "GSETTINGS_BACKEND=keyfile"};

    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return false;
    }
    spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
           "-noreset"},
          env, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string buffer;
    const auto number = SessionProcesses::readLine(displayPipe[0], buffer, 15s);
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

    // A session bus of our own, without service activation, and the accessibility bus on it.
    const std::string config = m_folder + "/session-bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << m_folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // The shell asks the system bus for the login session; an empty one of our own answers that
    // there is none, where the machine's (if any) would tell of sessions that are not ours.
    const std::string systemConfig = m_folder + "/system-bus.conf";
    std::ofstream(systemConfig) << "<busconfig><type>system</type><listen>unix:path=" << m_folder
                                << "/system-bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
                                   "send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    spawn({"dbus-daemon", "--config-file=" + systemConfig, "--nofork"}, env);
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return false;
    }
    spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(addressPipe[1])},
          env, addressPipe[1]);
    ::close(addressPipe[1]);
    buffer.clear();
    const auto busAddress = SessionProcesses::readLine(addressPipe[0], buffer, 10s);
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
    m_busAddress = *busAddress;
    GDBusConnection* bus = connectTo(m_busAddress);
    if (!bus) {
        m_failure = "cannot reach the session bus";
        return false;
    }
    std::string accessibilityAddress;
    SessionProcesses::within(10s, [&] {
        accessibilityAddress = stringReply(call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr));
        return !accessibilityAddress.empty();
    });
    if (GVariant* set = call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                             g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE))))
        g_variant_unref(set);
    if (accessibilityAddress.empty()) {
        g_object_unref(bus);
        m_failure = "the accessibility bus did not start";
        return false;
    }

    // The shell as a Wayland compositor inside one window of the X server. It starts IBus itself,
    // with Veln's component beside the machine's.
    std::vector<std::string> shellEnv = env;
    for (const std::string& entry :
         {"DISPLAY=" + display, "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + m_folder + "/system-bus",
          "IBUS_COMPONENT_PATH=" + m_folder + "/components:/usr/share/ibus/component",
          std::string("MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x700")})
        shellEnv.push_back(entry);
    const pid_t shellPid = spawn({"gnome-shell", "--nested", "--wayland", "--no-x11",
                                  std::string("--wayland-display=") + socketName},
                                 shellEnv);
    const std::string ibusFolder = m_folder + "/config/ibus/bus";
    bool exited = false;
    const bool up = SessionProcesses::within(60s, [&] {
        if (::waitpid(shellPid, nullptr, WNOHANG) == shellPid) {
            std::erase(m_children, shellPid);
            exited = true;
            return true;
        }
        if (!std::filesystem::exists(m_folder + "/" + socketName))
            return false;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(ibusFolder, ignored)) {
            if (!entry.path().filename().string().ends_with(std::string("-unix-") + socketName))
                continue;
            std::ifstream file(entry.path());
            for (std::string line; std::getline(file, line);)
                if (line.starts_with("IBUS_ADDRESS="))
                    m_ibusAddress = line.substr(13);
        }
        // The overview shows at login.
        return !m_ibusAddress.empty() && overviewIs(bus, false);
    });
    g_object_unref(bus);
    if (exited || !up) {
        m_shellMissing = std::string(exited ? "gnome-shell exited" : "gnome-shell, its IBus daemon or its overview did "
                                                                     "not come up within 60 s") +
                         " (scripts/bootstrap installs gnome-shell); its log: " + m_folder + "/session.log";
        return false;
    }
    // The user's keys go to the shell's window.
    SessionProcesses::within(10s, [&] {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_keyboard, DefaultRootWindow(m_keyboard), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !m_output; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(m_keyboard, children[i], &attributes) && attributes.map_state == IsViewable)
                    m_output = children[i];
            }
            if (children)
                XFree(children);
        }
        return m_output != 0;
    });
    if (!m_output) {
        m_failure = "the shell's window never showed on " + display;
        return false;
    }
    XWarpPointer(m_keyboard, None, m_output, 0, 0, 0, 0, 500, 350);
    XSetInputFocus(m_keyboard, m_output, RevertToParent, CurrentTime);
    XSync(m_keyboard, False);

    m_clientEnv = env;
    for (const std::string& entry : {std::string("WAYLAND_DISPLAY=") + socketName, std::string("GDK_BACKEND=wayland"),
                                     std::string("MOZ_ENABLE_WAYLAND=1"), std::string("XDG_SESSION_TYPE=wayland"),
                                     std::string("XDG_CURRENT_DESKTOP=GNOME")})
        m_clientEnv.push_back(entry);

    // This process reads the session's applications and settings and serves the engine, as veln
    // does in it. GLib keeps the settings folder and backend it finds first: made here, before a
    // test points XDG_CONFIG_HOME at its own data.
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    GSettingsBackend* settings = g_settings_backend_get_default();
    const bool sessionSettings = std::string(G_OBJECT_TYPE_NAME(settings)) == "GKeyfileSettingsBackend" &&
                                 std::string(g_get_user_config_dir()) == m_folder + "/config";
    g_object_unref(settings);
    if (!sessionSettings) {
        m_failure = "this process read its settings elsewhere before the session started";
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress->c_str(), 1);
    ::setenv("AT_SPI_BUS_ADDRESS", accessibilityAddress.c_str(), 1);
    ::setenv("IBUS_ADDRESS", m_ibusAddress.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", (m_folder + "/" + socketName).c_str(), 1);
    ::setenv("XDG_SESSION_TYPE", "wayland", 1);
    ::unsetenv("DISPLAY");
    return true;
}

GnomeShellSession::~GnomeShellSession()
{
    if (m_keyboard)
        XCloseDisplay(m_keyboard);
    if (m_group > 0)
        ::kill(-m_group, SIGTERM);
    for (const pid_t child : m_children) {
        const bool ended = SessionProcesses::within(5s, [child] { return ::waitpid(child, nullptr, WNOHANG) != 0; });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    // What the shell and the accessibility launcher started became ours when they ended.
    SessionProcesses::within(5s, [] { return ::waitpid(-1, nullptr, WNOHANG) <= 0; });
    if (m_log >= 0)
        ::close(m_log);
    if (!m_folder.empty() && !std::getenv("VELN_KEEP_SESSION")) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

void GnomeShellSession::fakeKey(unsigned long keySym, bool down)
{
    const ::KeyCode key = XKeysymToKeycode(m_keyboard, keySym);
    if (key == 0)
        return;
    XTestFakeKeyEvent(m_keyboard, key, down ? True : False, CurrentTime);
    XFlush(m_keyboard);
}

void GnomeShellSession::type(const std::string& text)
{
    for (const char c : text) {
        // Printable ASCII: the key symbol is the character; a line feed is Return.
        const KeySym symbol = c == '\n' ? XK_Return : static_cast<unsigned char>(c);
        const ::KeyCode key = XKeysymToKeycode(m_keyboard, symbol);
        if (key == 0)
            continue;
        press(symbol, XkbKeycodeToKeysym(m_keyboard, key, 0, 0) != symbol ? XK_Shift_L : 0);
    }
}

void GnomeShellSession::press(unsigned long keySym, unsigned long modifier)
{
    // The shell hands each key to IBus and delivers it when the engine answers, with the modifiers
    // held at that moment: a Shift released before then would be lost, as no person's is.
    if (modifier) {
        fakeKey(modifier, true);
        pause(15ms);
    }
    fakeKey(keySym, true);
    fakeKey(keySym, false);
    if (modifier) {
        pause(150ms);
        fakeKey(modifier, false);
    }
}

pid_t GnomeShellSession::launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                const std::string& log)
{
    std::vector<std::string> all = m_clientEnv;
    for (const auto& entry : env) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(all, [&](const std::string& e) { return e.starts_with(name); });
        all.push_back(entry);
    }
    return spawn(argv, all, -1, m_folder + "/" + log);
}

bool GnomeShellSession::end(pid_t pid)
{
    if (std::find(m_children.begin(), m_children.end(), pid) == m_children.end())
        return false;
    ::kill(pid, SIGTERM);
    if (!SessionProcesses::within(10s, [pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    std::erase(m_children, pid);
    return true;
}

int GnomeShellSession::darkPixels(int level)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_keyboard, m_output, &attributes))
        return -1;
    XImage* image = XGetImage(m_keyboard, m_output, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int count = 0;
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            count += static_cast<int>((pixel >> 16) & 0xFF) < level && static_cast<int>((pixel >> 8) & 0xFF) < level &&
                     static_cast<int>(pixel & 0xFF) < level;
        }
    XDestroyImage(image);
    return count;
}

bool GnomeShellSession::saveScreenshot(const std::string& path)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(m_keyboard, m_output, &attributes))
        return false;
    const int width = attributes.width;
    const int height = attributes.height;
    XImage* image = XGetImage(m_keyboard, m_output, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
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
