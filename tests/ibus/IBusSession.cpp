#include "ibus/IBusSession.h"

#include <gio/gio.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <poll.h>
#include <vector>

extern char** environ;

namespace veln::test {

IBusSession::IBusSession(bool systemEngines, const std::string& sessionBus)
    : IBusSession(Setup{systemEngines ? "/usr/share/ibus/component" : "", sessionBus, {}})
{
}

IBusSession::IBusSession(const Setup& setup)
{
    // The engine reads the user's input sources through GSettings when it registers: this process
    // reads none of the machine's, and keeps no tie to the session bus through dconf (GLib ends a
    // process whose shared session bus closes, as a test's private bus does).
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    const auto root = m_dir.path();
    std::filesystem::create_directories(root / "components");
    const std::string socket = (root / "bus").string();
    m_address = "unix:path=" + socket;
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",
        "HOME=" + root.string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "XDG_CACHE_HOME=" + (root / "cache").string(),
        "IBUS_COMPONENT_PATH=" + (setup.componentPath.empty() ? (root / "components").string() : setup.componentPath),
    };
    if (!setup.sessionBus.empty())
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + setup.sessionBus);
    for (const auto& entry : setup.environment) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
        environment.push_back(entry);
    }
    std::vector<std::string> arguments = {"ibus-daemon", "--panel=disable", "--emoji-extension=disable",
                                          "--config=disable", "--cache=none", "--address=" + m_address};
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&m_pid, "ibus-daemon", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
        m_failure = "ibus-daemon could not be started (is ibus installed?)";
        return;
    }
    // The daemon is ready once its socket takes a bus connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        GDBusConnection* probe = g_dbus_connection_new_for_address_sync(
            m_address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (probe) {
            g_dbus_connection_close_sync(probe, nullptr, nullptr);
            g_object_unref(probe);
            m_running = true;
            break;
        }
        ::poll(nullptr, 0, 20);
    }
    if (!m_running) {
        m_failure = "ibus-daemon took no connection within 10 s";
        return;
    }
    ::setenv("IBUS_ADDRESS", m_address.c_str(), 1);
}

bool IBusSession::setGlobalEngine(const std::string& engine)
{
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        m_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!connection)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.IBus", "/org/freedesktop/IBus",
                                                  "org.freedesktop.IBus", "SetGlobalEngine",
                                                  g_variant_new("(s)", engine.c_str()), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply)
        g_variant_unref(reply);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return reply != nullptr;
}

std::string IBusSession::addressFile() const
{
    const std::string path = (m_dir.path() / "address").string();
    std::ofstream(path) << "IBUS_ADDRESS=" << m_address << "\nIBUS_DAEMON_PID=" << m_pid << "\n";
    return path;
}

IBusSession::~IBusSession()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace veln::test
