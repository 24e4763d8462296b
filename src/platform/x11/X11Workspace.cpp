#include "platform/x11/X11Workspace.h"

#include "base/DebugLog.h"
#include "platform/AddressOpener.h"
#include "platform/ProcessRunner.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/AtspiElement.h"
#include "platform/x11/LaunchOrder.h"
#include "platform/x11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>
#include <gio/gio.h>
#include <glib-unix.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <system_error>
#include <tuple>

#include <sys/syscall.h>
#include <unistd.h>

namespace veln::x11 {

namespace {

// The top-level window (a child of the root) that holds `window`.
::Window workspaceTopLevel(Display* display, ::Window window)
{
    const ::Window root = DefaultRootWindow(display);
    for (int depth = 0; window && window != root && depth < 64; ++depth) {
        ::Window rootReturn = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return 0;
}

bool workspaceHasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set)
        return false;
    const bool has = atspi_state_set_contains(set, state);
    g_object_unref(set);
    return has;
}

// The process of the application whose window the accessibility bus shows as active.
std::optional<std::int32_t> workspaceAtspiActivePid()
{
    // Bounded like the other reads of the bus: an application that hangs is skipped.
    atspi_set_timeout(500, 500);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return std::nullopt;
    std::optional<std::int32_t> pid;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps && !pid; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows && !pid; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (window && workspaceHasState(window, ATSPI_STATE_ACTIVE)) {
                GError* error = nullptr;
                const auto found = static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &error));
                if (!error && found > 0)
                    pid = found;
                if (error)
                    g_error_free(error);
            }
            if (window)
                g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return pid;
}

std::vector<std::int32_t> workspaceAtspiPids()
{
    atspi_set_timeout(500, 500);
    std::vector<std::int32_t> pids;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return pids;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        GError* error = nullptr;
        const auto pid = static_cast<std::int32_t>(atspi_accessible_get_process_id(app, &error));
        if (!error && pid > 0)
            pids.push_back(pid);
        if (error)
            g_error_free(error);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return pids;
}

} // namespace

// Follows one client window from the moment it was in front.
class X11Workspace::Watch final : public FrontWindowWatch {
public:
    Watch(std::weak_ptr<X11Workspace> workspace, unsigned long window, std::int32_t pid,
          std::optional<unsigned long> desktop, std::function<void()> ended)
        : m_workspace(std::move(workspace)), m_window(window), m_pid(pid), m_desktop(desktop), m_onEnd(std::move(ended))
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
        if (auto workspace = m_workspace.lock()) {
            std::erase(workspace->m_watches, this);
            workspace->selectWindowEvents(m_window);
        }
    }

    bool ended() const override { return m_ended; }
    bool stillInFront() override
    {
        if (m_ended)
            return false;
        auto workspace = m_workspace.lock();
        if (!workspace)
            return false;
        if (workspace->frontWindow() != m_window || workspace->currentDesktop() != m_desktop
            || (m_element && workspace->elementGone(m_element))) {
            end();
            return false;
        }
        return true;
    }
    void followElement(const AXElement& element) override
    {
        // Only an element of the accessibility bus can be followed.
        m_element = std::dynamic_pointer_cast<AtspiElement>(element);
        if (m_element && m_element->kind() != AtspiElement::Kind::accessible)
            m_element.reset();
    }

    unsigned long window() const { return m_window; }
    AtspiAccessible* followedObject() const { return m_element ? m_element->object() : nullptr; }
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
    // Created for a window that was not in front: ended without telling.
    void markEnded() { m_ended = true; }

private:
    std::weak_ptr<X11Workspace> m_workspace;
    unsigned long m_window;
    std::int32_t m_pid;
    std::optional<unsigned long> m_desktop;
    std::shared_ptr<AtspiElement> m_element;
    std::function<void()> m_onEnd;
    bool m_ended = false;
    int m_pidfd = -1;
    unsigned int m_pidSource = 0;
    AliveToken m_alive; // last member: it dies first
};

RunningApplication X11Workspace::ownApplication()
{
    return RunningApplication{static_cast<std::int32_t>(::getpid()), std::string("app.tarno.Tarno"), "Veln",
                              ActivationPolicy::regular};
}

std::shared_ptr<X11Workspace> X11Workspace::open(std::shared_ptr<Accessibility> accessibility,
                                                 std::shared_ptr<ProcessRunner> processes)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    ignoreXErrors();
    std::shared_ptr<X11Workspace> workspace(new X11Workspace(std::move(accessibility), std::move(processes), display));
    workspace->startWatching();
    return workspace;
}

X11Workspace::X11Workspace(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<ProcessRunner> processes,
                           Display* display)
    : m_accessibility(std::move(accessibility)), m_processes(std::move(processes)), m_display(display)
{
}

X11Workspace::~X11Workspace()
{
    if (m_listener) {
        atspi_event_listener_deregister(m_listener, "window:activate", nullptr);
        atspi_event_listener_deregister(m_listener, "window:deactivate", nullptr);
        atspi_event_listener_deregister(m_listener, "object:state-changed:defunct", nullptr);
        g_object_unref(m_listener);
    }
    if (m_xSource)
        g_source_remove(m_xSource);
    XCloseDisplay(m_display);
}

void X11Workspace::startWatching()
{
    // With a window manager the root's _NET_ACTIVE_WINDOW tells; without one the applications
    // themselves say on the accessibility bus when their window becomes active.
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    XFlush(m_display);
    m_xSource = g_unix_fd_add(ConnectionNumber(m_display), G_IO_IN,
                              [](gint, GIOCondition, gpointer self) -> gboolean {
                                  static_cast<X11Workspace*>(self)->readXEvents();
                                  return G_SOURCE_CONTINUE;
                              },
                              this);
    m_listener = atspi_event_listener_new(
        [](AtspiEvent* event, void* self) {
            auto* workspace = static_cast<X11Workspace*>(self);
            if (std::string_view(event->type ? event->type : "").starts_with("object:state-changed:defunct")) {
                // A followed element that goes ends its watch (which tells on a later turn).
                if (event->detail1 && event->source) {
                    for (Watch* watch : std::vector<Watch*>(workspace->m_watches))
                        if (watch->followedObject() == event->source)
                            watch->end();
                }
            } else {
                // Asked on a later turn: no calls to the bus from inside its own event's dispatch.
                MainLoop::main().post(workspace->m_alive.guard([workspace] { workspace->frontmostMayHaveChanged(); }));
            }
            g_boxed_free(ATSPI_TYPE_EVENT, event);
        },
        this, nullptr);
    atspi_event_listener_register(m_listener, "window:activate", nullptr);
    atspi_event_listener_register(m_listener, "window:deactivate", nullptr);
    atspi_event_listener_register(m_listener, "object:state-changed:defunct", nullptr);
    if (auto app = frontmostApplication())
        m_lastFrontmost = app->pid;
    m_lastDesktop = currentDesktop();
}

void X11Workspace::readEventsLater()
{
    // Replies read events into Xlib's queue, where the connection's descriptor no longer shows them.
    if (XEventsQueued(m_display, QueuedAlready) > 0)
        MainLoop::main().post(m_alive.guard([this] { readXEvents(); }));
}

void X11Workspace::readXEvents()
{
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const Atom desktop = XInternAtom(m_display, "_NET_CURRENT_DESKTOP", False);
    const Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
    bool activeChanged = false;
    bool desktopChanged = false;
    bool focusMoved = false;
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
        // Only the front window's other properties (its user time changes at every key) leave the
        // front as it was asked; the root's properties, focus, map state and title may not.
        if (event.type != PropertyNotify || event.xproperty.window != m_frontFollowed || event.xproperty.atom == name
            || event.xproperty.atom == XA_WM_NAME)
            m_front.reset();
        if (event.type == UnmapNotify || event.type == DestroyNotify) {
            const ::Window gone = event.type == UnmapNotify ? event.xunmap.window : event.xdestroywindow.window;
            for (Watch* watch : std::vector<Watch*>(m_watches))
                if (watch->window() == gone)
                    watch->end();
            continue;
        }
        if (event.type == FocusIn || event.type == FocusOut) {
            // The keyboard grabs that hold keys move the focus for a moment: not a change.
            if (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
                focusMoved = true;
            continue;
        }
        if (event.type != PropertyNotify)
            continue;
        if (event.xproperty.atom == active)
            activeChanged = true;
        if (event.xproperty.atom == desktop && event.xproperty.window == DefaultRootWindow(m_display))
            desktopChanged = true;
        // The front window's title tells whether it shows this application's own windows.
        if (event.xproperty.window == m_titleWatched && (event.xproperty.atom == name || event.xproperty.atom == XA_WM_NAME))
            activeChanged = true;
    }
    if (activeChanged || desktopChanged || focusMoved) {
        // Each watch asks afresh (it ends itself when its window left the front).
        for (Watch* watch : std::vector<Watch*>(m_watches))
            watch->stillInFront();
    }
    if (desktopChanged)
        desktopMayHaveChanged();
    if (activeChanged)
        frontmostMayHaveChanged();
}

std::optional<unsigned long> X11Workspace::currentDesktop()
{
    const auto current = windowProperty32(m_display, DefaultRootWindow(m_display), "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    readEventsLater();
    if (current.size() != 1)
        return std::nullopt;
    return current[0];
}

void X11Workspace::desktopMayHaveChanged()
{
    const auto now = currentDesktop();
    if (now == m_lastDesktop)
        return;
    m_lastDesktop = now;
    for (const auto& handler : m_spaceHandlers) {
        std::weak_ptr<std::function<void()>> weak = handler;
        MainLoop::main().post(m_alive.guard([weak] {
            if (auto h = weak.lock())
                (*h)();
        }));
    }
}

bool X11Workspace::elementGone(const std::shared_ptr<AtspiElement>& element)
{
    auto bus = std::dynamic_pointer_cast<AtspiAccessibility>(m_accessibility);
    return bus && bus->isGone(element);
}

unsigned long X11Workspace::frontWindow()
{
    const auto [pid, window] = frontmost();
    return pid ? window : 0;
}

std::unique_ptr<FrontWindowWatch> X11Workspace::watchFrontWindow(std::int32_t pid, std::function<void()> ended)
{
    const auto [frontPid, window] = frontmost();
    if (!frontPid || window == 0)
        return nullptr;
    auto watch = std::make_unique<Watch>(weak_from_this(), window, pid, currentDesktop(), std::move(ended));
    if (*frontPid != pid) {
        watch->markEnded();
        return watch;
    }
    m_watches.push_back(watch.get());
    selectWindowEvents(window);
    // A change between the reading and the events asked for above would go unheard: asked once more.
    watch->stillInFront();
    return watch;
}

void X11Workspace::selectWindowEvents(unsigned long window)
{
    long mask = NoEventMask;
    if (window == m_titleWatched)
        mask |= PropertyChangeMask;
    if (window == m_frontFollowed
        || std::any_of(m_watches.begin(), m_watches.end(), [&](Watch* w) { return w->window() == window; }))
        mask |= StructureNotifyMask | FocusChangeMask;
    XSelectInput(m_display, window, mask);
    XFlush(m_display);
}

bool X11Workspace::hasWindowManager()
{
    const ::Window root = DefaultRootWindow(m_display);
    const auto check = windowProperty32(m_display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1)
        return false;
    // A window manager that went away leaves the root's property behind: its window answers.
    const auto self = windowProperty32(m_display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    return self.size() == 1 && self[0] == check[0];
}

std::pair<std::optional<std::int32_t>, unsigned long> X11Workspace::frontmost()
{
    const ::Window root = DefaultRootWindow(m_display);
    if (hasWindowManager()) {
        const auto active = windowProperty32(m_display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        readEventsLater();
        if (active.size() != 1 || active[0] == 0)
            return {std::nullopt, 0};
        return {windowOwnerPid(m_display, active[0]), active[0]};
    }
    // Without a window manager the application holding the keyboard focus is in front, when it
    // marks its windows; otherwise the one the accessibility bus shows as active.
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    readEventsLater();
    if (focus != None && focus != PointerRoot) {
        if (const ::Window top = workspaceTopLevel(m_display, focus))
            if (auto pid = windowOwnerPid(m_display, top))
                return {pid, top};
    }
    return {workspaceAtspiActivePid(), 0};
}

std::optional<RunningApplication> X11Workspace::identify(std::int32_t pid, unsigned long window)
{
    if (pid <= 0)
        return std::nullopt;
    if (pid == ::getpid())
        return ownApplication();
    const std::string program = programName(pid);
    if (program.empty())
        return std::nullopt; // the process is gone
    RunningApplication app;
    app.pid = pid;
    // Application rules match identifiers by parts of their text: the program's file name is
    // what stays the same across versions and installations (the window's class instance for an
    // application run by an interpreter).
    const WindowClass hint = window ? classOf(window, pid) : WindowClass{};
    const std::string identifier = applicationIdentifier(program, hint.instance, processName(pid));
    app.bundleIdentifier = identifier;
    app.localizedName = hint.windowClass.empty() ? identifier : hint.windowClass;
    app.activationPolicy = ActivationPolicy::regular;
    return app;
}

WindowClass X11Workspace::classOf(unsigned long window, std::int32_t pid)
{
    // Set before a window is shown and kept for its life: asked of the server once per window of
    // a process (an identifier the server hands out again goes to another process).
    const auto key = std::make_pair(window, pid);
    if (auto it = m_classes.find(key); it != m_classes.end())
        return it->second;
    WindowClass hint = windowClass(m_display, window);
    if (hint.instance.empty() && hint.windowClass.empty())
        return hint; // not set yet: asked again next time
    if (m_classes.size() >= 64)
        m_classes.clear();
    m_classes.emplace(key, hint);
    return hint;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    // Asked at every reading of the focused field (several times a key): the server is asked only
    // after something may have changed the front.
    const Front front = cachedFront();
    if (!front.pid)
        return std::nullopt;
    if (front.window && !m_ownWindowTitle.empty() && front.title.starts_with(m_ownWindowTitle))
        return ownApplication();
    if (front.identified)
        return front.identified;
    auto app = identify(*front.pid, front.window);
    // A process that ends takes its windows with it, which drops the front kept.
    if (app && m_front && m_front->window == front.window)
        m_front->identified = app;
    return app;
}

X11Workspace::Front X11Workspace::askFront()
{
    Front front;
    std::tie(front.pid, front.window) = frontmost();
    if (front.pid && front.window && !m_ownWindowTitle.empty()) {
        watchTitle(front.window);
        front.title = windowTitle(m_display, front.window);
    }
    return front;
}

X11Workspace::Front X11Workspace::cachedFront()
{
    // Events not read yet may tell of a change (reading them costs no round trip).
    if (m_front && XPending(m_display) == 0)
        return *m_front;
    m_front.reset();
    Front front = askFront();
    if (!front.pid || front.window == 0)
        return front; // only the accessibility bus knows it: asked every time
    if (front.window != m_frontFollowed) {
        // Heard of from now on; a change between the first answer and the events asked for
        // would go unheard: asked once more.
        const unsigned long previous = m_frontFollowed;
        m_frontFollowed = front.window;
        if (previous)
            selectWindowEvents(previous);
        selectWindowEvents(front.window);
        front = askFront();
        if (front.window != m_frontFollowed)
            return front;
    }
    m_front = front;
    return front;
}

std::vector<unsigned long> X11Workspace::clientWindows()
{
    const ::Window root = DefaultRootWindow(m_display);
    if (hasWindowManager()) {
        auto clients = windowProperty32(m_display, root, "_NET_CLIENT_LIST", XA_WINDOW);
        readEventsLater();
        return clients;
    }
    std::vector<unsigned long> windows;
    ::Window rootReturn = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(m_display, root, &rootReturn, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            // Mapped application windows only: override-redirect ones are menus, tooltips and
            // overlays, nobody's application window.
            if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable
                && !attributes.override_redirect)
                windows.push_back(children[i]);
        }
        if (children)
            XFree(children);
    }
    readEventsLater();
    return windows;
}

std::vector<unsigned long> X11Workspace::windowsOf(std::int32_t pid)
{
    std::vector<unsigned long> windows;
    for (unsigned long window : clientWindows())
        if (windowOwnerPid(m_display, window) == pid)
            windows.push_back(window);
    return windows;
}

std::vector<RunningApplication> X11Workspace::runningApplications()
{
    // Processes with a window, and those on the accessibility bus (which may have none mapped).
    std::map<std::int32_t, unsigned long> windowOf;
    for (unsigned long window : clientWindows())
        if (auto pid = windowOwnerPid(m_display, window))
            windowOf.emplace(*pid, window);
    for (std::int32_t pid : workspaceAtspiPids())
        windowOf.emplace(pid, 0);
    std::vector<RunningApplication> apps;
    for (const auto& [pid, window] : windowOf)
        if (auto app = identify(pid, window))
            apps.push_back(std::move(*app));
    return inLaunchOrder(std::move(apps));
}

std::optional<RunningApplication> X11Workspace::application(std::int32_t pid)
{
    for (auto& app : runningApplications())
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

bool X11Workspace::activate(std::int32_t pid)
{
    const auto windows = windowsOf(pid);
    if (windows.empty())
        return false;
    const ::Window window = windows.front();
    const ::Window root = DefaultRootWindow(m_display);
    if (hasWindowManager()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: a request the user made
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // The window of the client inside a frame takes the focus.
        XRaiseWindow(m_display, window);
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    }
    XFlush(m_display);
    return true;
}

bool X11Workspace::openURL(const std::string& url)
{
    return openAddress(m_processes, m_opener, url);
}

bool X11Workspace::revealInFileViewer(const std::filesystem::path& file)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const char* name = "org.freedesktop.FileManager1";
    // Running, or started by the bus on demand.
    bool provided = false;
    for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            std::string(method) == "NameHasOwner" ? g_variant_new("(s)", name) : nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (!reply)
            continue;
        if (std::string(method) == "NameHasOwner") {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            provided = has;
        } else {
            GVariantIter* names = nullptr;
            g_variant_get(reply, "(as)", &names);
            const gchar* each = nullptr;
            while (g_variant_iter_loop(names, "&s", &each))
                if (std::string(each) == name)
                    provided = true;
            g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (provided)
            break;
    }
    if (provided) {
        gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr);
        if (!uri) {
            provided = false;
        } else {
            const gchar* uris[] = {uri, nullptr};
            // The file manager may take its time to open a window: nobody waits for it.
            g_dbus_connection_call(bus, name, "/org/freedesktop/FileManager1", name, "ShowItems",
                                   g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                                   nullptr, nullptr, nullptr);
            g_free(uri);
        }
    }
    g_object_unref(bus);
    return provided;
}

Subscription X11Workspace::onDidActivateApplication(std::function<void(const RunningApplication&)> handler)
{
    auto slot = std::make_shared<std::function<void(const RunningApplication&)>>(std::move(handler));
    m_activationHandlers.push_back(slot);
    std::weak_ptr<X11Workspace> weak = weak_from_this();
    std::weak_ptr<std::function<void(const RunningApplication&)>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_activationHandlers, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

Subscription X11Workspace::onActiveSpaceDidChange(std::function<void()> handler)
{
    auto slot = std::make_shared<std::function<void()>>(std::move(handler));
    m_spaceHandlers.push_back(slot);
    std::weak_ptr<X11Workspace> weak = weak_from_this();
    std::weak_ptr<std::function<void()>> weakSlot = slot;
    return Subscription([weak, weakSlot] {
        if (auto self = weak.lock())
            std::erase_if(self->m_spaceHandlers, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

void X11Workspace::setOwnWindowTitle(std::string title)
{
    m_ownWindowTitle = std::move(title);
    m_front.reset();
    if (auto app = frontmostApplication())
        m_lastFrontmost = app->pid;
}

void X11Workspace::watchTitle(unsigned long window)
{
    if (window == m_titleWatched)
        return;
    // Only this connection's interest changes: the window's owner and others are unaffected.
    const unsigned long previous = m_titleWatched;
    m_titleWatched = window;
    if (previous)
        selectWindowEvents(previous);
    selectWindowEvents(window);
}

void X11Workspace::frontmostMayHaveChanged()
{
    const auto app = frontmostApplication();
    const auto pid = app ? std::optional<std::int32_t>(app->pid) : std::nullopt;
    if (pid == m_lastFrontmost)
        return;
    // Nothing in front in between: the same application coming back is activated again.
    m_lastFrontmost = pid;
    if (!app)
        return;
    // Handlers run after this event's dispatch, as the system's notifications arrive later on the
    // main queue; one that unsubscribes others does not disturb the loop over them.
    for (const auto& handler : m_activationHandlers) {
        std::weak_ptr<std::function<void(const RunningApplication&)>> weak = handler;
        MainLoop::main().post(m_alive.guard([weak, info = *app] {
            if (auto h = weak.lock())
                (*h)(info);
        }));
    }
}

} // namespace veln::x11
