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

// A window of this test program, marked as its process's, on the session's screen.
class OwnWindow {
public:
    OwnWindow()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const ::Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 10, 10, 120, 60, 0, 0, 0xffffff);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OwnWindow()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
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
