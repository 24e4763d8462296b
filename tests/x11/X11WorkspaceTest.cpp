#include "platform/x11/X11Workspace.h"

#include "platform/ProcessRunner.h"
#include "platform/x11/AtspiAccessibility.h"
#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

// Before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <filesystem>
#include <mutex>

#include <unistd.h>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

// Keeps the requests it is asked to run; runs nothing.
class RecordingProcessRunner final : public ProcessRunner {
public:
    bool canRun(const std::string&) const override { return true; }
    ProcessResult run(const ProcessRequest& request) override
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        ProcessResult result;
        result.exitCode = 0;
        return result;
    }
    std::vector<ProcessRequest> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<ProcessRequest> m_requests;
};

// A window of this test program on the session's screen, marked as its process's (or as that of
// the process it stands in for).
class OwnWindow {
public:
    explicit OwnWindow(pid_t owner = ::getpid())
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const ::Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 10, 10, 120, 60, 0, 0, 0xffffff);
        const unsigned long pid = static_cast<unsigned long>(owner);
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    void setTitle(const std::string& title)
    {
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False),
                        XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XSync(m_display, False);
    }
    ~OwnWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    ::Window id() const { return m_window; }
    // Takes the keyboard focus, as a client does without a window manager.
    void focus()
    {
        XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }
    void destroy()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }
    bool viewable() const
    {
        XWindowAttributes attributes;
        return m_display && XGetWindowAttributes(m_display, m_window, &attributes) && attributes.map_state == IsViewable;
    }

private:
    Display* m_display = nullptr;
    ::Window m_window = 0;
};

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ax = AtspiAccessibility::connect();
        ASSERT_TRUE(ax) << "the accessibility bus does not answer";
        workspace = X11Workspace::open(ax, runner);
        ASSERT_TRUE(workspace);
        ASSERT_EQ(session->editor("focus text"), "ok");
    }

    std::optional<std::int32_t> frontPid()
    {
        auto front = workspace->frontmostApplication();
        return front ? std::optional<std::int32_t>(front->pid) : std::nullopt;
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    std::shared_ptr<AtspiAccessibility> ax;
    std::shared_ptr<RecordingProcessRunner> runner = std::make_shared<RecordingProcessRunner>();
    std::shared_ptr<X11Workspace> workspace;
};

TEST_F(X11WorkspaceTest, WithoutAWindowManagerTheFocusedApplicationIsFrontmost)
{
    EXPECT_FALSE(workspace->hasWindowManager());
    const std::string program = std::filesystem::path(VELN_TEST_EDITOR).filename().string();

    auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, session->editorPid());
    EXPECT_EQ(front->bundleIdentifier, program);
    EXPECT_FALSE(front->localizedName.empty());
    EXPECT_EQ(workspace->application(session->editorPid()), front);
    EXPECT_EQ(workspace->application(999999), std::nullopt);

    const auto running = workspace->runningApplications();
    EXPECT_EQ(std::count(running.begin(), running.end(), *front), 1);
    EXPECT_FALSE(workspace->activate(999999)) << "a process without a window cannot be activated";
}

TEST_F(X11WorkspaceTest, ActivatingMovesTheFocusAndTellsTheHandlers)
{
    OwnWindow own;
    ASSERT_TRUE(loop.loop.runUntil([&] { return own.viewable(); }, Millis(5000)));
    std::vector<RunningApplication> heard;
    auto subscription = workspace->onDidActivateApplication([&](const RunningApplication& app) { heard.push_back(app); });
    int heardByDropped = 0;
    auto dropped = workspace->onDidActivateApplication([&](const RunningApplication&) { ++heardByDropped; });
    dropped.reset();

    // Away from the editor to this program's window, which the session tells without a window
    // manager only through the editor's deactivation.
    ASSERT_TRUE(workspace->activate(::getpid()));
    EXPECT_TRUE(loop.loop.runUntil([&] { return frontPid() == ::getpid(); }, Millis(5000)));
    EXPECT_EQ(workspace->frontmostApplication(), X11Workspace::ownApplication());
    EXPECT_TRUE(loop.loop.runUntil([&] { return !heard.empty() && heard.back().pid == ::getpid(); }, Millis(5000)));

    // And back: the editor's window becomes active again.
    ASSERT_TRUE(workspace->activate(session->editorPid()));
    ASSERT_TRUE(loop.loop.runUntil([&] { return !heard.empty() && heard.back().pid == session->editorPid(); },
                                   Millis(5000)));
    EXPECT_EQ(frontPid(), session->editorPid());
    EXPECT_EQ(heard.back(), workspace->application(session->editorPid()));
    EXPECT_EQ(heardByDropped, 0);
    // One notification per change, not one per event of the bus.
    const auto count = heard.size();
    loop.loop.runPending();
    EXPECT_EQ(heard.size(), count);
}

TEST_F(X11WorkspaceTest, TheFrontIsAskedAgainOnceTheFocusMovesOrTheFrontWindowGoesOrIsRenamed)
{
    // Between the asks nothing runs the loop: the front must not be kept from before a change.
    OwnWindow own;
    ASSERT_TRUE(loop.loop.runUntil([&] { return own.viewable(); }, Millis(5000)));
    ASSERT_EQ(frontPid(), session->editorPid());
    ASSERT_EQ(frontPid(), session->editorPid());
    own.focus();
    EXPECT_EQ(frontPid(), ::getpid()) << "another client moved the focus";
    EXPECT_EQ(frontPid(), ::getpid());

    ASSERT_TRUE(workspace->activate(session->editorPid()));
    EXPECT_EQ(frontPid(), session->editorPid());
    own.focus();
    ASSERT_EQ(frontPid(), ::getpid());
    own.destroy();
    EXPECT_NE(frontPid(), ::getpid()) << "the window in front was destroyed";

    // Renamed to the title of this application's own windows, and away from it again.
    OwnWindow browser(session->editorPid());
    ASSERT_TRUE(loop.loop.runUntil([&] { return browser.viewable(); }, Millis(5000)));
    workspace->setOwnWindowTitle("Veln \u2014 simulated desktop");
    browser.focus();
    browser.setTitle("News - Browser");
    EXPECT_EQ(frontPid(), session->editorPid());
    browser.setTitle("Veln \u2014 simulated desktop - Browser");
    EXPECT_EQ(workspace->frontmostApplication(), X11Workspace::ownApplication());
    browser.setTitle("News - Browser");
    EXPECT_EQ(frontPid(), session->editorPid());
    ASSERT_TRUE(workspace->activate(session->editorPid()));
}

// What a window manager shows other clients: the EWMH properties on the root window, set by hand,
// and the activation requests it is sent. It removes them again, so no window manager is left.
class PretendWindowManager {
public:
    PretendWindowManager()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_root = DefaultRootWindow(m_display);
        m_check = XCreateSimpleWindow(m_display, m_root, 0, 0, 1, 1, 0, 0, 0);
        setWindows(m_check, "_NET_SUPPORTING_WM_CHECK", {m_check});
        setWindows(m_root, "_NET_SUPPORTING_WM_CHECK", {m_check});
        // Requests sent to the root for the window manager reach whoever watches its structure.
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~PretendWindowManager()
    {
        if (!m_display)
            return;
        for (const char* name : {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST"})
            XDeleteProperty(m_display, m_root, XInternAtom(m_display, name, False));
        XDestroyWindow(m_display, m_check);
        XCloseDisplay(m_display);
    }
    bool running() const { return m_display != nullptr; }

    void setWindows(::Window on, const char* name, const std::vector<::Window>& windows)
    {
        std::vector<unsigned long> items(windows.begin(), windows.end());
        XChangeProperty(m_display, on, XInternAtom(m_display, name, False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
        XSync(m_display, False);
    }
    void setRoot(const char* name, const std::vector<::Window>& windows) { setWindows(m_root, name, windows); }
    // The window manager is gone, but left its property on the root behind.
    void vanish()
    {
        XDeleteProperty(m_display, m_check, XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(m_display, False);
    }

    // The windows it was asked to activate (by a pager or another user-driven source).
    std::vector<::Window> activationRequests()
    {
        const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == active && event.xclient.data.l[0] == 2)
                m_requests.push_back(event.xclient.window);
        }
        return m_requests;
    }

    // The top-level windows of a process.
    std::vector<::Window> windowsOf(pid_t pid)
    {
        std::vector<::Window> found;
        ::Window rootReturn = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, m_root, &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, children[i], XInternAtom(m_display, "_NET_WM_PID", False), 0, 1, False,
                                   XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data && n == 1
                && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found.push_back(children[i]);
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return found;
    }

private:
    Display* m_display = nullptr;
    ::Window m_root = 0;
    ::Window m_check = 0;
    std::vector<::Window> m_requests;
};

TEST_F(X11WorkspaceTest, WithAWindowManagerItsPropertiesAndRequestsAreUsed)
{
    OwnWindow own;
    ASSERT_TRUE(loop.loop.runUntil([&] { return own.viewable(); }, Millis(5000)));
    PretendWindowManager manager;
    ASSERT_TRUE(manager.running());
    const std::vector<::Window> ownWindows{own.id()};
    const auto editorWindows = manager.windowsOf(session->editorPid());
    ASSERT_FALSE(editorWindows.empty());
    manager.setRoot("_NET_CLIENT_LIST", {editorWindows.front(), ownWindows.front()});
    manager.setRoot("_NET_ACTIVE_WINDOW", {editorWindows.front()});
    EXPECT_TRUE(workspace->hasWindowManager());

    std::vector<RunningApplication> heard;
    auto subscription = workspace->onDidActivateApplication([&](const RunningApplication& app) { heard.push_back(app); });
    // The window manager's active window is in front, though the keyboard focus stays in the editor.
    manager.setRoot("_NET_ACTIVE_WINDOW", {ownWindows.front()});
    ASSERT_TRUE(loop.loop.runUntil([&] { return !heard.empty(); }, Millis(5000))) << "no notification from the root's property";
    EXPECT_EQ(heard.back(), X11Workspace::ownApplication());
    EXPECT_EQ(frontPid(), ::getpid());
    manager.setRoot("_NET_ACTIVE_WINDOW", {0});
    EXPECT_EQ(frontPid(), std::nullopt);

    // Running applications are the clients' processes, in the order they started.
    const auto running = workspace->runningApplications();
    auto at = [&](std::int32_t pid) {
        return std::find_if(running.begin(), running.end(), [&](const RunningApplication& a) { return a.pid == pid; });
    };
    ASSERT_NE(at(::getpid()), running.end());
    ASSERT_NE(at(session->editorPid()), running.end());
    EXPECT_LT(at(::getpid()), at(session->editorPid())) << [&] {
        std::string order;
        for (const auto& a : running)
            order += std::to_string(a.pid) + " " + a.bundleIdentifier.value_or("") + "; ";
        return order + " own " + std::to_string(::getpid());
    }();

    // Activation is a request to the window manager, which decides.
    ASSERT_TRUE(workspace->activate(session->editorPid()));
    EXPECT_TRUE(loop.loop.runUntil([&] { return !manager.activationRequests().empty(); }, Millis(5000)));
    EXPECT_EQ(manager.activationRequests(), std::vector<::Window>{editorWindows.front()});

    manager.vanish();
    EXPECT_FALSE(workspace->hasWindowManager()) << "a window manager that is gone left only its root property";
}

TEST_F(X11WorkspaceTest, TheBrowserWindowShowingThisApplicationsWindowsIsThisApplication)
{
    // A browser window, standing in for a browser process (the editor's).
    OwnWindow browser(session->editorPid());
    ASSERT_TRUE(loop.loop.runUntil([&] { return browser.viewable(); }, Millis(5000)));
    browser.setTitle("Veln \u2014 simulated desktop - Browser");
    PretendWindowManager manager;
    ASSERT_TRUE(manager.running());
    manager.setRoot("_NET_CLIENT_LIST", {browser.id()});
    manager.setRoot("_NET_ACTIVE_WINDOW", {browser.id()});
    workspace->setOwnWindowTitle("Veln \u2014 simulated desktop");
    EXPECT_EQ(workspace->frontmostApplication(), X11Workspace::ownApplication());

    std::vector<RunningApplication> heard;
    auto subscription = workspace->onDidActivateApplication([&](const RunningApplication& app) { heard.push_back(app); });
    // Another tab in the same window: the browser is in front, as itself.
    browser.setTitle("News - Browser");
    ASSERT_TRUE(loop.loop.runUntil([&] { return !heard.empty(); }, Millis(5000))) << "no notification from the title";
    EXPECT_EQ(heard.back().pid, session->editorPid());
    EXPECT_EQ(workspace->frontmostApplication(), heard.back());
    browser.setTitle("Veln \u2014 simulated desktop - Browser");
    ASSERT_TRUE(loop.loop.runUntil([&] { return heard.size() == 2; }, Millis(5000)));
    EXPECT_EQ(heard.back(), X11Workspace::ownApplication());
}

TEST_F(X11WorkspaceTest, AddressesGoToXdgOpenAsOneArgument)
{
    if (::access("/usr/bin/xdg-open", X_OK) != 0)
        GTEST_SKIP() << "xdg-open is not installed";
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/a b?c=d&e='f'", true},
        {"x-apple.systempreferences:com.apple.preference.security", true},
        {"; rm -rf ~", true}, // one argument, never a shell: nothing runs it
        {"", false},
        {"--help", false},
        {"-x", false},
        {"https://example.org/\nsecond", false},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(workspace->openURL(c.url), c.opened);
        if (c.opened)
            expected.push_back(c.url);
    }
    ASSERT_TRUE(loop.loop.runUntil([&] { return runner->requests().size() >= expected.size(); }, Millis(5000)));
    const auto requests = runner->requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].executable, "/usr/bin/xdg-open");
        EXPECT_EQ(requests[i].arguments, std::vector<std::string>{expected[i]});
        EXPECT_GT(requests[i].timeout.count(), 0);
        EXPECT_TRUE(requests[i].launcher) << "the browser xdg-open starts outlives the wait";
    }
}

// The file manager's interface on the session bus, as far as showing items goes.
struct FakeFileManager {
    std::vector<std::string> shown;
    bool owned = false;
    guint ownerId = 0;
    guint objectId = 0;
    GDBusConnection* bus = nullptr;

    ~FakeFileManager()
    {
        if (objectId)
            g_dbus_connection_unregister_object(bus, objectId);
        if (ownerId)
            g_bus_unown_name(ownerId);
        if (bus)
            g_object_unref(bus);
    }

    void start()
    {
        static const char* xml = "<node><interface name='org.freedesktop.FileManager1'>"
                                 "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
                                 "</interface></node>";
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_loop(uris, "&s", &uri))
                    static_cast<FakeFileManager*>(self)->shown.emplace_back(uri);
                g_variant_iter_free(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        objectId = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable,
                                                     this, nullptr, nullptr);
        g_dbus_node_info_unref(info);
        ownerId = g_bus_own_name_on_connection(
            bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->owned = true; },
            nullptr, this, nullptr);
    }
};

TEST_F(X11WorkspaceTest, FilesAreShownByTheSessionsFileManagerWhenThereIsOne)
{
    const std::filesystem::path file = "/tmp/veln predictions.jsonl";
    EXPECT_FALSE(workspace->revealInFileViewer(file)) << "the private session bus has no file manager";

    FakeFileManager fileManager;
    fileManager.start();
    ASSERT_TRUE(loop.loop.runUntil([&] { return fileManager.owned; }, Millis(5000)));
    EXPECT_TRUE(workspace->revealInFileViewer(file));
    ASSERT_TRUE(loop.loop.runUntil([&] { return !fileManager.shown.empty(); }, Millis(5000)));
    EXPECT_EQ(fileManager.shown, std::vector<std::string>{"file:///tmp/veln%20predictions.jsonl"});
}

} // namespace
} // namespace veln::x11
