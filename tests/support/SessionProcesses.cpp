#include "support/SessionProcesses.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

const char* const launcherPaths[] = {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"};

// The processes of one process group.
std::vector<pid_t> groupMembers(pid_t group)
{
    std::vector<pid_t> members;
    for (const auto& process : SessionProcesses::running()) {
        if (process.group == group)
            members.push_back(process.pid);
    }
    return members;
}

// Blocks on a private GLib context until the bus has an owner for `name`.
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

std::string valueOf(const std::vector<std::string>& env, const std::string& name)
{
    for (const auto& entry : env)
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

} // namespace

std::vector<SessionProcesses::Process> SessionProcesses::running()
{
    std::vector<Process> processes;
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
        Process process{static_cast<pid_t>(std::stol(name))};
        rest >> state >> process.parent >> process.group;
        processes.push_back(process);
    }
    return processes;
}

std::vector<pid_t> SessionProcesses::descendantsOf(pid_t pid)
{
    const auto processes = running();
    std::vector<pid_t> found{pid};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& process : processes) {
            if (process.parent == found[i])
                found.push_back(process.pid);
        }
    }
    found.erase(found.begin());
    return found;
}

bool SessionProcesses::open(const std::string& prefix, std::string& failure)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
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
    return true;
}

std::vector<std::string> SessionProcesses::baseEnvironment() const
{
    const char* path = std::getenv("PATH");
    return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), "HOME=" + m_folder, "XDG_RUNTIME_DIR=" + m_folder,
            "LANG=C.UTF-8", "GSETTINGS_BACKEND=memory"};
}

pid_t SessionProcesses::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd,
                              int stdoutFd, int keepFd)
{
    if (argv.empty())
        return -1;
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
    const int out = stdoutFd >= 0 ? stdoutFd : log;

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
        if (out >= 0)
            ::dup2(out, 1);
        if (log >= 0)
            ::dup2(log, 2);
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

bool SessionProcesses::owns(pid_t pid) const
{
    return pid > 0 && std::find(m_children.begin(), m_children.end(), pid) != m_children.end();
}

bool SessionProcesses::end(pid_t pid, int signal)
{
    // Only a program of this session that has not been reaped yet: its number may be another's now.
    if (!owns(pid))
        return false;
    ::kill(pid, signal);
    const bool ended = reapWithin(pid, 5000ms);
    if (ended)
        std::erase(m_children, pid);
    return ended;
}

void SessionProcesses::stop()
{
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

std::optional<std::string> SessionProcesses::startXServer(const std::string& geometry, std::string& failure)
{
    // The X server picks a free display and tells which once it accepts connections.
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return std::nullopt;
    }
    spawn({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0", geometry, "-nolisten", "tcp",
           "-noreset"},
          baseEnvironment(), -1, -1, displayPipe[1]);
    ::close(displayPipe[1]);
    std::string buffer;
    const auto number = readLine(displayPipe[0], buffer, 15s);
    ::close(displayPipe[0]);
    if (!number || number->empty()) {
        failure = "Xvfb did not start (is it installed? scripts/bootstrap installs it)";
        return std::nullopt;
    }
    return ":" + *number;
}

std::optional<std::string> SessionProcesses::startSessionBus(const std::vector<std::string>& env, std::string& failure)
{
    const std::string config = m_folder + "/session-bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:dir=" << m_folder
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    int addressPipe[2];
    if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return std::nullopt;
    }
    spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=" + std::to_string(addressPipe[1])},
          env, -1, -1, addressPipe[1]);
    ::close(addressPipe[1]);
    std::string buffer;
    const auto address = readLine(addressPipe[0], buffer, 10s);
    ::close(addressPipe[0]);
    if (!address || address->empty()) {
        failure = "dbus-daemon did not start";
        return std::nullopt;
    }
    return address;
}

std::optional<std::string> SessionProcesses::startAccessibilityBus(const std::vector<std::string>& env,
                                                                   std::string& failure)
{
    const char* launcher = nullptr;
    for (const char* path : launcherPaths) {
        if (::access(path, X_OK) == 0)
            launcher = path;
    }
    if (!launcher) {
        failure = "at-spi-bus-launcher not found (at-spi2-core)";
        return std::nullopt;
    }
    spawn({launcher, "--launch-immediately"}, env);

    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        valueOf(env, "DBUS_SESSION_BUS_ADDRESS").c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        failure = std::string("cannot reach the session bus: ") + (error ? error->message : "");
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string address;
    if (waitForBusName(bus, "org.a11y.Bus", 10s)) {
        GVariant* set = g_dbus_connection_call_sync(
            bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (set)
            g_variant_unref(set);
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                      nullptr, nullptr);
        if (reply) {
            const gchar* value = nullptr;
            g_variant_get(reply, "(&s)", &value);
            address = value ? value : "";
            g_variant_unref(reply);
        }
    }
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (address.empty()) {
        failure = "the accessibility bus did not start";
        return std::nullopt;
    }
    return address;
}

std::vector<std::string> SessionProcesses::withEnvironment(std::vector<std::string> base,
                                                           const std::vector<std::string>& overrides)
{
    for (const auto& entry : overrides) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(base, [&](const std::string& e) { return e.starts_with(name); });
    }
    base.insert(base.end(), overrides.begin(), overrides.end());
    return base;
}

std::optional<std::string> SessionProcesses::readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout)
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

bool SessionProcesses::reapWithin(pid_t pid, std::chrono::milliseconds timeout)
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

bool SessionProcesses::installed(const std::string& program)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (::access((folder + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace veln::test
