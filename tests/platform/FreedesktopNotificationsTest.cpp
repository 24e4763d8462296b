#include "platform/linux/FreedesktopNotifications.h"

#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veln::linux_platform {
namespace {

// A session bus of the test's own: dbus-daemon, ended with the test. It starts no services of
// the machine's on demand, so the only notification service on it is the test's.
class PrivateBus {
public:
    PrivateBus()
    {
        const std::string config = (m_folder.path() / "bus.conf").string();
        if (std::FILE* f = std::fopen(config.c_str(), "w")) {
            std::fprintf(f, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                            "<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>"
                            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                            "</busconfig>\n",
                         m_folder.path().c_str());
            std::fclose(f);
        }
        // Made before the fork: the child only execs.
        const std::string option = "--config-file=" + config;
        int out[2];
        if (::pipe(out) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // Its complaints about its limits as a non-system bus are not the test's.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::close(out[0]);
            ::execl("/usr/bin/dbus-daemon", "dbus-daemon", option.c_str(), "--nofork", "--nopidfile", "--print-address=1",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            m_address += c;
        ::close(out[0]);
    }
    ~PrivateBus()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

private:
    test::TempDir m_folder;
    pid_t m_pid = -1;
    std::string m_address;
};

// The desktop's notification service as far as the center uses it: it lists its capabilities and
// records each notice it is given. Serves on a thread with a GLib loop of its own.
class FakeNotificationService {
public:
    struct Notice {
        std::string application, summary, body;
    };

    explicit FakeNotificationService(const std::string& address)
    {
        std::promise<bool> ready;
        auto started = ready.get_future();
        m_thread = std::thread([this, address, &ready] { serve(address, ready); });
        m_ready = started.get();
    }
    ~FakeNotificationService()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_loop)
                g_main_loop_quit(m_loop);
        }
        m_thread.join();
    }
    bool ready() const { return m_ready; }
    std::vector<Notice> notices()
    {
        std::lock_guard lock(m_mutex);
        return m_notices;
    }

private:
    static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
      </interface></node>)";

    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self)
    {
        auto* service = static_cast<FakeNotificationService*>(self);
        if (std::string(method) == "GetCapabilities") {
            const char* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
            return;
        }
        const char *application = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &application, &replaces, &icon, &summary, &body, nullptr, nullptr,
                      &timeout);
        std::lock_guard lock(service->m_mutex);
        service->m_notices.push_back({application, summary, body});
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(service->m_notices.size())));
    }

    void serve(const std::string& address, std::promise<bool>& ready)
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                              | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
        bool ok = connection && node
            && g_dbus_connection_register_object(connection, FreedesktopNotifications::objectPath, node->interfaces[0],
                                                 &vtable, this, nullptr, nullptr) > 0;
        if (ok) {
            GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "RequestName",
                                                          g_variant_new("(su)", FreedesktopNotifications::serviceName, 4u),
                                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            ok = owned != nullptr;
            if (owned)
                g_variant_unref(owned);
        }
        {
            std::lock_guard lock(m_mutex);
            m_loop = g_main_loop_new(context, FALSE);
        }
        ready.set_value(ok);
        if (ok)
            g_main_loop_run(m_loop);
        {
            std::lock_guard lock(m_mutex);
            g_main_loop_unref(m_loop);
            m_loop = nullptr;
        }
        if (node)
            g_dbus_node_info_unref(node);
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    std::thread m_thread;
    bool m_ready = false;
    std::mutex m_mutex;
    GMainLoop* m_loop = nullptr;
    std::vector<Notice> m_notices;
};

struct Answer {
    bool done = false;
    bool granted = false;
    std::optional<std::string> error;
};

Answer authorize(test::TestLoop& t, FreedesktopNotifications& center)
{
    Answer answer;
    center.requestAuthorization({.alert = true, .sound = true}, [&](bool granted, std::optional<std::string> error) {
        answer = {true, granted, std::move(error)};
    });
    EXPECT_TRUE(t.loop.runUntil([&] { return answer.done; }, Millis(15000))) << "no answer to the authorisation request";
    return answer;
}

TEST(FreedesktopNotificationsTest, AServiceOnTheBusAllowsNoticesAndGetsEveryOne)
{
    test::TestLoop t;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ready());

    FreedesktopNotifications center(bus.address());
    const Answer answer = authorize(t, center);
    EXPECT_TRUE(answer.granted);
    EXPECT_FALSE(answer.error);

    // The same notice twice is two notices.
    center.add({"id-1", "Veln ready", "Your model is loaded."});
    center.add({"id-2", "Veln ready", "Your model is loaded."});
    ASSERT_TRUE(t.loop.runUntil([&] { return service.notices().size() >= 2; }, Millis(15000)));
    const auto notices = service.notices();
    ASSERT_EQ(notices.size(), 2u);
    for (const auto& notice : notices) {
        EXPECT_EQ(notice.application, "Veln");
        EXPECT_EQ(notice.summary, "Veln ready");
        EXPECT_EQ(notice.body, "Your model is loaded.");
    }
}

TEST(FreedesktopNotificationsTest, WithoutAServiceTheRequestIsRefusedAndLaterNoticesStaySilent)
{
    test::TestLoop t;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";

    FreedesktopNotifications center(bus.address());
    const Answer answer = authorize(t, center);
    EXPECT_FALSE(answer.granted);
    ASSERT_TRUE(answer.error);

    // A service that comes later was never asked for permission: nothing reaches it.
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ready());
    center.add({"id-1", "Veln ready", "Your model is loaded."});
    // The worker runs in order: once a later request is answered, the notice was dealt with.
    authorize(t, center);
    EXPECT_TRUE(service.notices().empty());
}

TEST(FreedesktopNotificationsTest, ABusThatCannotBeReachedIsARefusalWithItsReason)
{
    test::TestLoop t;
    FreedesktopNotifications center("unix:path=/nonexistent/veln-test-bus");
    const Answer answer = authorize(t, center);
    EXPECT_FALSE(answer.granted);
    ASSERT_TRUE(answer.error);
    EXPECT_FALSE(answer.error->empty());
    center.add({"id-1", "title", "body"});
}

} // namespace
} // namespace veln::linux_platform
