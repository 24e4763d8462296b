#include "platform/web/DesktopServer.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::web {
namespace {

// Runs `body` in a forked child: its exit status (128 + the signal that ended it), or nothing when
// it had not ended within `limit` (then it is killed), so a hang fails the test instead of holding it.
std::optional<int> exitStatusOfChild(const std::function<int()>& body, std::chrono::milliseconds limit)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0)
        std::_Exit(body());
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    pollfd wait{ended, POLLIN, 0};
    const bool done = ended >= 0 && ::poll(&wait, 1, static_cast<int>(limit.count())) == 1;
    if (!done)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (ended >= 0)
        ::close(ended);
    if (!done)
        return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every rule of the loopback server, one row each, before any route runs.
TEST(DesktopServerTest, SecurityRulesDecideEachRequest)
{
    const int port = 41000;
    const std::string token(64, 'a');
    const std::string cookie = "veln_session=" + token;
    const std::string host = "127.0.0.1:41000";
    const std::string origin = "http://127.0.0.1:41000";
    struct Row {
        const char* name;
        const char* method;
        const char* path;
        std::string host, origin, cookie, type;
        std::size_t length;
        bool queryToken;
        int status;
    };
    const Row rows[] = {
        {"the printed address", "GET", "/", host, "", "", "", 0, true, 0},
        {"the same by name", "GET", "/", "localhost:41000", "", "", "", 0, true, 0},
        {"another name for this machine (rebinding)", "GET", "/", "evil.example:41000", "", "", "", 0, true, 403},
        {"another port", "GET", "/", "127.0.0.1:41001", "", "", "", 0, true, 403},
        {"no Host", "GET", "/", "", "", "", "", 0, true, 403},
        {"no token, no cookie", "GET", "/", host, "", "", "", 0, false, 403},
        {"a wrong cookie", "GET", "/", host, "", "veln_session=" + std::string(64, 'b'), "", 0, false, 403},
        {"a cookie one character short", "GET", "/", host, "", "veln_session=" + std::string(63, 'a'), "", 0, false, 403},
        {"the cookie among others", "GET", "/page.js", host, "", "a=1; " + cookie + "; b=2", "", 0, false, 0},
        {"the stream with the cookie", "GET", "/events", host, "", cookie, "", 0, false, 0},
        {"the stream without it", "GET", "/events", host, "", "", "", 0, false, 403},
        {"the token on another path", "GET", "/page.js", host, "", "", "", 0, true, 403},
        {"a post from the page", "POST", "/ev", host, origin, cookie, "application/json", 100, false, 0},
        {"a post from a foreign origin", "POST", "/ev", host, "http://evil.example", cookie, "application/json", 100, false, 403},
        {"a post without an origin", "POST", "/ev", host, "", cookie, "application/json", 100, false, 403},
        {"a post from the other loopback name", "POST", "/ev", host, "http://localhost:41000", cookie, "application/json", 100, false, 403},
        {"a post without the cookie", "POST", "/ev", host, origin, "", "application/json", 100, false, 403},
        {"a form post", "POST", "/ev", host, origin, cookie, "application/x-www-form-urlencoded", 100, false, 415},
        {"a post of 64 KiB", "POST", "/ev", host, origin, cookie, "application/json", 64 * 1024, false, 0},
        {"a post larger than 64 KiB", "POST", "/ev", host, origin, cookie, "application/json", 64 * 1024 + 1, false, 413},
        {"another method", "DELETE", "/ev", host, "", cookie, "", 0, false, 405},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(DesktopServer::screen(r.method, r.path, r.host, r.origin, r.cookie, r.type, r.length, r.queryToken, port, token),
                  r.status);
    }
}

TEST(DesktopServerTest, AnEmptyTokenOpensNothing)
{
    EXPECT_EQ(DesktopServer::screen("GET", "/page.js", "127.0.0.1:1", "", "veln_session=", "", 0, false, 1, ""), 403);
}

// A quit request right at launch stops the server before its thread has begun to accept.
TEST(DesktopServerTest, StoppingAtOnceAfterStartingEnds)
{
    const auto status = exitStatusOfChild(
        [] {
            test::TestLoop t;
            for (int i = 0; i < 50; ++i) {
                DesktopServer server({[](std::uint64_t) {}, [](const std::string&) {}});
                if (!server.start())
                    return 2;
                server.stop();
            }
            return 0;
        },
        std::chrono::milliseconds(20000));
    ASSERT_TRUE(status.has_value()) << "stop() hung: the server kept accepting";
    EXPECT_EQ(*status, 0) << "2: the server could not start; above 128: the signal that ended it";
}

} // namespace
} // namespace veln::web
