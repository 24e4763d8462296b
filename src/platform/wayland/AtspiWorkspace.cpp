#include "platform/wayland/AtspiWorkspace.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "platform/AddressOpener.h"
#include "platform/ProcessRunner.h"
#include "platform/x11/LaunchOrder.h"
#include "platform/x11/X11WindowProperties.h"

#include <atspi/atspi.h>
#include <glib-unix.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <cstdlib>
#include <cstring>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace veln::wayland {

namespace {

// GTK 4 tells a window's activation only as the change of its state, without the window events
// GTK 3 and the shell send: between a GTK 4 window and the shell's own, or another GTK 4 window,
// nothing else would be heard.
constexpr const char* windowEvents[] = {"window:activate", "window:deactivate", "window:destroy",
                                        "object:state-changed:active", "object:property-change:accessible-name"};

// The process that serves the session's Wayland socket (WAYLAND_DISPLAY, a name in
// XDG_RUNTIME_DIR or a path), as the socket's peer credentials tell; 0 when there is none.
std::int32_t compositorProcess()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display)
        return 0;
    std::string path = display;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime)
            return 0;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const bool known = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
    ::close(fd);
    return known ? credentials.pid : 0;
}

std::string takeString(gchar* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

std::int32_t processOf(AtspiAccessible* app)
{
    GError* error = nullptr;
    const auto pid = static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &error));
    if (error) {
        g_error_free(error);
        return 0;
    }
    return pid;
}

// Where a window lives on the bus: its application's connection and its object path.
std::string busKey(AtspiAccessible* object)
{
    const auto* o = reinterpret_cast<AtspiObject*>(object);
    return std::string(o->app && o->app->bus_name ? o->app->bus_name : "") + "|" + (o->path ? o->path : "");
}

} // namespace

// Follows the window that was active when it was made.
class AtspiWorkspace::Watch final : public FrontWindowWatch {
public:
    Watch(std::weak_ptr<AtspiWorkspace> workspace, std::string window, std::int32_t pid, std::function<void()> ended)
        : m_workspace(std::move(workspace)), m_window(std::move(window)), m_onEnd(std::move(ended))
    {
        // The process's end is told by its descriptor becoming readable.
        m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd >= 0) {
            m_pidSource = g_unix_fd_add(m_pidfd, G_IO_IN,
                                        [](gint, GIOCondition, gpointer self) -> gboolean {
                                            auto* watch = static_cast<Watch*>(self);
                                            watch->m_pidSource = 0;
                                            watch->end();
                                            return G_SOURCE_REMOVE;
                                        },
                                        this);
        }
    }
    ~Watch() override
    {
        if (m_pidSource)
            g_source_remove(m_pidSource);
        if (m_pidfd >= 0)
            ::close(m_pidfd);
        if (auto workspace = m_workspace.lock())
            std::erase(workspace->m_watches, this);
    }

    bool ended() const override { return m_ended; }
    bool stillInFront() override
    {
        if (m_ended)
            return false;
        auto workspace = m_workspace.lock();
        if (!workspace || !workspace->m_front || workspace->m_front->window != m_window) {
            end();
            return false;
        }
        return true;
    }

    // Ends once: the owner hears it on a later turn of main.
    void end()
    {
        if (m_ended)
            return;
        m_ended = true;
        MainLoop::main().post(m_alive.guard([this] {
            if (m_onEnd)
                m_onEnd();
        }));
    }
    void markEnded() { m_ended = true; }

private:
    std::weak_ptr<AtspiWorkspace> m_workspace;
    std::string m_window;
    std::function<void()> m_onEnd;
    bool m_ended = false;
    int m_pidfd = -1;
    unsigned int m_pidSource = 0;
    AliveToken m_alive; // last member: it dies first
};

std::optional<AtspiWorkspace::Front> AtspiWorkspace::activeWindow() const
{
    // Bounded like the other reads of the bus: an application that hangs is skipped.
    atspi_set_timeout(500, 500);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return std::nullopt;
    std::optional<Front> found;
    std::optional<Front> compositorsOwn;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !found; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (window && hasState(window, ATSPI_STATE_ACTIVE)) {
                Front front;
                front.pid = processOf(app);
                front.appName = takeString(atspi_accessible_get_name(app, nullptr));
                front.window = busKey(window);
                front.title = takeString(atspi_accessible_get_name(window, nullptr));
                if (front.pid > 0 && front.pid == m_compositor) {
                    if (!compositorsOwn)
                        compositorsOwn = std::move(front);
                } else if (front.pid > 0) {
                    found = std::move(front);
                }
            }
            if (window)
                g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found ? found : compositorsOwn;
}

std::shared_ptr<AtspiWorkspace> AtspiWorkspace::open(std::shared_ptr<Accessibility> accessibility,
                                                     std::shared_ptr<ProcessRunner> processes)
{
    std::shared_ptr<AtspiWorkspace> workspace(new AtspiWorkspace(std::move(accessibility), std::move(processes)));
    workspace->startWatching();
    return workspace;
}

AtspiWorkspace::AtspiWorkspace(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<ProcessRunner> processes)
    : m_accessibility(std::move(accessibility)), m_processes(std::move(processes)), m_compositor(compositorProcess())
{
}

AtspiWorkspace::~AtspiWorkspace()
{
    if (m_listener) {
        for (const char* event : windowEvents)
            atspi_event_listener_deregister(m_listener, event, nullptr);
        g_object_unref(m_listener);
    }
}

void AtspiWorkspace::startWatching()
{
    m_listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* self) {
            const bool titleChange =
                event->type && std::string_view(event->type).starts_with("object:property-change:");
            static_cast<AtspiWorkspace*>(self)->busEvent(event->source ? busKey(event->source) : std::string(),
                                                        titleChange);
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        this, nullptr);
    for (const char* event : windowEvents)
        atspi_event_listener_register(m_listener, event, nullptr);
    m_front = activeWindow();
    if (auto app = frontmostApplication())
        m_lastFrontmost = app->pid;
}

void AtspiWorkspace::busEvent(const std::string& source, bool titleChange)
{
    // Every object's name changes are told: only the active window's title matters here.
    if (titleChange && (!m_front || m_front->window != source))
        return;
    // Looked up on a later turn, once for a burst (a switch deactivates one window and activates
    // another): no calls to the bus from inside its own event's dispatch.
    if (m_eventPending)
        return;
    m_eventPending = true;
    MainLoop::main().post(m_alive.guard([this] {
        m_eventPending = false;
        refreshFront();
    }));
}

void AtspiWorkspace::refreshFront()
{
    m_front = activeWindow();
    for (Watch* watch : std::vector<Watch*>(m_watches))
        watch->stillInFront();
    frontmostMayHaveChanged();
}

std::optional<RunningApplication> AtspiWorkspace::identify(std::int32_t pid, const std::string& appName)
{
    if (pid <= 0)
        return std::nullopt;
    if (pid == ::getpid())
        return RunningApplication{pid, std::string("app.tarno.Tarno"), "Veln", ActivationPolicy::regular};
    const std::string program = x11::programName(pid);
    if (program.empty())
        return std::nullopt; // the process is gone
    RunningApplication app;
    app.pid = pid;
    // The name an application gives itself on the bus stands where X11 has the window's class.
    app.bundleIdentifier = x11::applicationIdentifier(program, appName, x11::processName(pid));
    app.localizedName = appName.empty() ? app.bundleIdentifier.value_or(program) : appName;
    app.activationPolicy = ActivationPolicy::regular;
    return app;
}

void AtspiWorkspace::lookAgainWhileNoneKnown()
{
    // A window made active before it could be read (its application busy or not yet on the bus)
    // tells no change until the focus moves: while none is known, each ask looks again.
    if (!m_front)
        m_front = activeWindow();
}

std::optional<RunningApplication> AtspiWorkspace::frontmostApplication()
{
    lookAgainWhileNoneKnown();
    if (!m_front)
        return std::nullopt;
    if (!m_ownWindowTitle.empty() && m_front->title.starts_with(m_ownWindowTitle))
        return identify(static_cast<std::int32_t>(::getpid()), {});
    return identify(m_front->pid, m_front->appName);
}

std::vector<RunningApplication> AtspiWorkspace::runningApplications()
{
    atspi_set_timeout(500, 500);
    std::map<std::int32_t, std::string> names;
    if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        const int apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (int i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app)
                continue;
            if (const auto pid = processOf(app); pid > 0)
                names.emplace(pid, takeString(atspi_accessible_get_name(app, nullptr)));
            g_object_unref(app);
        }
        g_object_unref(desktop);
    }
    std::vector<RunningApplication> apps;
    for (const auto& [pid, name] : names)
        if (auto app = identify(pid, name))
            apps.push_back(std::move(*app));
    return x11::inLaunchOrder(std::move(apps));
}

std::optional<RunningApplication> AtspiWorkspace::application(std::int32_t pid)
{
    for (auto& app : runningApplications())
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

bool AtspiWorkspace::activate(std::int32_t pid)
{
    (void)pid;
    return false;
}

bool AtspiWorkspace::openURL(const std::string& url)
{
    return openAddress(m_processes, m_opener, url);
}

Subscription AtspiWorkspace::onDidActivateApplication(std::function<void(const RunningApplication&)> handler)
{
    auto slot = std::make_shared<std::function<void(const RunningApplication&)>>(std::move(handler));
    m_activationHandlers.push_back(slot);
    std::weak_ptr<AtspiWorkspace> weak = weak_from_this();
    std::weak_ptr<std::function<void(const RunningApplication&)>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_activationHandlers, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

Subscription AtspiWorkspace::onActiveSpaceDidChange(std::function<void()> handler)
{
    (void)handler;
    return Subscription([] {});
}

std::unique_ptr<FrontWindowWatch> AtspiWorkspace::watchFrontWindow(std::int32_t pid, std::function<void()> ended)
{
    lookAgainWhileNoneKnown();
    if (!m_front)
        return nullptr;
    auto watch = std::make_unique<Watch>(weak_from_this(), m_front->window, pid, std::move(ended));
    if (m_front->pid != pid) {
        watch->markEnded();
        return watch;
    }
    m_watches.push_back(watch.get());
    return watch;
}

void AtspiWorkspace::setOwnWindowTitle(std::string title)
{
    m_ownWindowTitle = std::move(title);
    if (auto app = frontmostApplication())
        m_lastFrontmost = app->pid;
}

void AtspiWorkspace::frontmostMayHaveChanged()
{
    const auto app = frontmostApplication();
    const auto pid = app ? std::optional<std::int32_t>(app->pid) : std::nullopt;
    if (pid == m_lastFrontmost)
        return;
    m_lastFrontmost = pid;
    if (!app)
        return;
    for (const auto& handler : m_activationHandlers) {
        std::weak_ptr<std::function<void(const RunningApplication&)>> weak = handler;
        MainLoop::main().post(m_alive.guard([weak, info = *app] {
            if (auto h = weak.lock())
                (*h)(info);
        }));
    }
}

} // namespace veln::wayland
