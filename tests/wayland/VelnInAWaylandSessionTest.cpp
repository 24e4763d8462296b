// The program itself started in the Wayland session, as a user starts it there: it takes the
// input-method desktop where the IBus daemon answers, and says why it does not where none does.
#include "wayland/SessionUnderTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::test {
namespace {

struct Output {
    std::string out;
    std::string err;
};

// Runs veln with `environment` until it prints its address (or 60 s pass), then stops it.
Output runVeln(const std::vector<std::string>& environment)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv{const_cast<char*>(VELN_BINARY), nullptr};
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, VELN_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    Output output;
    if (spawned == 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool open[2] = {true, true};
        while (output.out.find("Veln is running at") == std::string::npos && (open[0] || open[1]) &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
            if (::poll(fds, 2, 200) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char chunk[1024];
                const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
                if (n <= 0)
                    open[i] = false;
                else
                    (i == 0 ? output.out : output.err).append(chunk, static_cast<std::size_t>(n));
            }
        }
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(out[0]);
    ::close(err[0]);
    return output;
}

TEST(VelnInAWaylandSessionTest, TakesTheInputMethodDesktopWhereTheDaemonAnswers)
{
    auto& session = sessionUnderTest();
    if (!session.weston->westonMissing().empty())
        GTEST_SKIP() << session.weston->westonMissing();
    ASSERT_EQ(session.weston->failure(), "");

    struct Case {
        const char* name;
        std::string ibusAddress;
        const char* stdoutHas;
        const char* stderrHas;
    };
    const Case cases[] = {
        {"the session's daemon", session.weston->ibus().address(), "Veln: Wayland session: keys and ghost through the input method\n"
                                                         "Veln: suggestions appear where the \"Veln\" input source is chosen\n",
         ""},
        {"no daemon", "unix:path=" + session.weston->folder() + "/no-daemon", "Veln is running at",
         "simulated desktop: a Wayland session without an IBus daemon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path home = session.weston->folder() + "/home-" + std::to_string(&c - cases);
        std::filesystem::create_directories(home);
        std::vector<std::string> environment{"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string(),
                                             "XDG_CONFIG_HOME=" + (home / "config").string(),
                                             "XDG_DATA_HOME=" + (home / "data").string(),
                                             "XDG_STATE_HOME=" + (home / "state").string(), "LANG=C.UTF-8",
                                             "GSETTINGS_BACKEND=memory", "IBUS_ADDRESS=" + c.ibusAddress};
        for (const char* name : {"PATH", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS",
                                 "AT_SPI_BUS_ADDRESS"})
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        const Output output = runVeln(environment);
        EXPECT_NE(output.out.find(c.stdoutHas), std::string::npos) << output.out << output.err;
        EXPECT_NE(output.err.find(c.stderrHas), std::string::npos) << output.err;
        EXPECT_NE(output.out.find("Veln is running at"), std::string::npos) << "the page is served either way";
    }
}

} // namespace
} // namespace veln::test
