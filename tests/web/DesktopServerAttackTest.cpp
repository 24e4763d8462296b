// Local processes that misbehave towards the loopback server: idle and half-sent connections,
// event streams without the session, bodies that never end. The page's own requests must still be
// answered at once, and a stop must end every connection. Raw sockets, so each attack sends
// exactly its bytes.
#include "platform/web/DesktopServer.h"

#include "platform/linux/TerminationSignals.h"
#include "support/RawHttpClient.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::web {
namespace {

using namespace std::chrono_literals;
using test::RawHttpClient;
using Clock = std::chrono::steady_clock;

// How long the page may wait for an answer while an attack goes on.
constexpr auto kAnswerBound = 100ms;
// How long a test waits for something the server should do at once.
constexpr auto kPatience = 5000ms;

// Short enough that a test sees strangers closed without waiting long.
DesktopServer::Limits quickLimits()
{
    DesktopServer::Limits limits;
    limits.headTime = 300ms;
    limits.lingerTime = 100ms;
    return limits;
}

struct DesktopServerAttackTest : testing::Test {
    test::TestLoop t;
    std::vector<std::string> posted;
    std::unique_ptr<DesktopServer> serverOwner;
    int port = 0;
    std::string token;

    void serve(DesktopServer::Limits limits = {})
    {
        serverOwner = std::make_unique<DesktopServer>(
            DesktopServer::Handlers{[](std::uint64_t) {}, [this](const std::string& body) { posted.push_back(body); }}, limits);
        ASSERT_TRUE(serverOwner->start());
        port = serverOwner->port();
        token = serverOwner->token();
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string cookie() const { return "veln_session=" + token; }

    std::string pageRequest(const std::string& method, const std::string& path) const
    {
        return method + " " + path + " HTTP/1.1\r\nHost: " + host() + "\r\nCookie: " + cookie() + "\r\n";
    }

    struct Answer {
        int status = 0;
        Clock::duration took{};
    };

    // A request of the page on a new connection, as the browser makes them.
    Answer legit(const std::string& method, const std::string& path, const std::string& body = {}) const
    {
        const auto begun = Clock::now();
        RawHttpClient client(port);
        std::string request = pageRequest(method, path);
        if (method == "POST")
            request += "Origin: http://" + host() + "\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        if (!client.send(request))
            return {};
        const auto response = client.readResponse(kPatience);
        return {response ? response->status : 0, Clock::now() - begun};
    }

    std::vector<std::unique_ptr<RawHttpClient>> connect(int count) const
    {
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        for (int i = 0; i < count; ++i)
            clients.push_back(std::make_unique<RawHttpClient>(port));
        return clients;
    }
};

std::string chunk(std::size_t size)
{
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", size);
    return length + std::string(size, ' ') + "\r\n";
}

// Each attack goes on while the page loads its script and posts its events; between the page's
// requests each attacker sends a little more, as a slow client would.
TEST_F(DesktopServerAttackTest, ThePageIsAnsweredAtOnceDuringEachAttack)
{
    serve();
    struct Attack {
        const char* name;
        int connections;
        std::function<std::string(const DesktopServerAttackTest&)> opening;
        std::function<std::string(const DesktopServerAttackTest&)> eachStep;
    };
    const auto nothing = [](const DesktopServerAttackTest&) { return std::string(); };
    const Attack attacks[] = {
        {"idle connections", 20, nothing, nothing},
        {"a head sent a byte at a time", 20,
         [](const DesktopServerAttackTest& f) { return "GET /page.js HTTP/1.1\r\nHost: " + f.host() + "\r\nX-Slow: "; },
         [](const DesktopServerAttackTest&) { return std::string("a"); }},
        {"event streams without the session", 50,
         [](const DesktopServerAttackTest& f) { return "GET /events HTTP/1.1\r\nHost: " + f.host() + "\r\n\r\n"; }, nothing},
        {"bodies sent in chunks with the session that never end", 6,
         [](const DesktopServerAttackTest& f) {
             return f.pageRequest("POST", "/ev") + "Origin: http://" + f.host() +
                    "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(60000);
         },
         [](const DesktopServerAttackTest&) { return chunk(1000); }},
        {"more connections than the server keeps", 300, nothing, nothing},
    };
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.name);
        auto attackers = connect(attack.connections);
        for (auto& a : attackers) {
            ASSERT_TRUE(a->connected());
            a->sendSome(attack.opening(*this));
        }
        std::vector<Clock::duration> took;
        for (int step = 0; step < 5; ++step) {
            for (auto& a : attackers)
                a->sendSome(attack.eachStep(*this));
            const Answer script = legit("GET", "/page.js");
            EXPECT_EQ(script.status, 200);
            const Answer post = legit("POST", "/ev", R"({"evs":[]})");
            EXPECT_EQ(post.status, 204);
            took.push_back(script.took);
            took.push_back(post.took);
        }
        // The median: a starved server is slow on every request, while a busy machine may hold
        // any one thread for a moment.
        std::sort(took.begin(), took.end());
        const auto median = took[took.size() / 2];
        EXPECT_LT(median, kAnswerBound) << std::chrono::duration<double, std::milli>(median).count() << " ms";
    }
}

// A body sent in chunks is cut off at the limit: the answer comes while the sender still sends,
// and the server has stopped taking its bytes long before it would have sent them all.
TEST_F(DesktopServerAttackTest, AChunkedBodyIsRefusedAtTheLimit)
{
    serve();
    RawHttpClient client(port);
    ASSERT_TRUE(client.send(pageRequest("POST", "/ev") + "Origin: http://" + host() +
                            "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string framed = chunk(16384);
    const std::size_t wouldSend = 64u << 20;
    std::size_t sent = 0;
    std::size_t at = 0;
    const auto end = Clock::now() + kPatience;
    while (sent < wouldSend && Clock::now() < end) {
        const long n = client.sendSome(std::string_view(framed).substr(at));
        if (n < 0)
            break;
        if (n == 0) {
            client.waitWritable(10ms);
            continue;
        }
        sent += static_cast<std::size_t>(n);
        at = (at + static_cast<std::size_t>(n)) % framed.size();
    }
    const auto response = client.readResponse(kPatience);
    ASSERT_TRUE(response) << "no answer after " << sent << " bytes";
    EXPECT_EQ(response->status, 413);
    // The kernel's buffers take a few MiB on their own; the server must not have read the rest.
    EXPECT_LT(sent, 24u << 20) << "the server kept reading the body past its limit";
    EXPECT_TRUE(client.waitClosed(kPatience));
    t.loop.runPending();
    EXPECT_TRUE(posted.empty());
}

} // namespace
} // namespace veln::web

namespace veln::web {
namespace {

// A client with the session that sends requests without reading their answers: the server stops
// reading it once a little is waiting, instead of queueing answers without end.
TEST_F(DesktopServerAttackTest, AnswersThatAreNotReadStopTheReading)
{
    serve();
    RawHttpClient client(port);
    // Small answers (nothing is there), so that even a server that queues them all stays small.
    std::string requests;
    while (requests.size() < 64 * 1024)
        requests += pageRequest("GET", "/nothing-here") + "\r\n";
    const std::size_t wouldSend = 32u << 20;
    std::size_t sent = 0;
    std::size_t at = 0;
    int stalls = 0;
    // The kernel's buffers fill at once when nobody reads; then the sender stalls.
    while (sent < wouldSend && stalls < 20) {
        const long n = client.sendSome(std::string_view(requests).substr(at));
        ASSERT_GE(n, 0) << "the server closed the connection";
        if (n == 0) {
            ++stalls;
            client.waitWritable(10ms);
            continue;
        }
        stalls = 0;
        sent += static_cast<std::size_t>(n);
        at = (at + static_cast<std::size_t>(n)) % requests.size();
    }
    EXPECT_LT(sent, 24u << 20) << "the server kept reading requests whose answers nobody read";
    const Answer other = legit("GET", "/page.css");
    EXPECT_EQ(other.status, 200);
}

// Bodies the page's own requests may carry: in chunks within the limit, or after asking whether
// to send it; both arrive whole, and the connection serves the next request.
TEST_F(DesktopServerAttackTest, BodiesWithinTheLimitArriveWhole)
{
    serve();
    const std::string post = pageRequest("POST", "/ev") + "Origin: http://" + host() + "\r\nContent-Type: application/json\r\n";
    RawHttpClient client(port);
    ASSERT_TRUE(client.send(post + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n2\r\n1}\r\n0\r\n\r\n"));
    auto response = client.readResponse(kPatience);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 204);

    ASSERT_TRUE(client.send(post + "Content-Length: 7\r\nExpect: 100-continue\r\n\r\n"));
    response = client.readResponse(kPatience);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 100);
    ASSERT_TRUE(client.send(R"({"b":2})"));
    response = client.readResponse(kPatience);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 204);

    ASSERT_TRUE(t.loop.runUntil([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted[0], R"({"a":1})");
    EXPECT_EQ(posted[1], R"({"b":2})");
}

// Connections without the session are answered or dropped within their head time; the page's
// own connection, once it showed the cookie, is kept between its requests.
TEST_F(DesktopServerAttackTest, StrangersAreClosedSoonAndThePagesConnectionIsKept)
{
    const auto limits = quickLimits();
    serve(limits);
    struct Row {
        const char* name;
        std::string sends;
        int status; // 0: no answer
    };
    const Row rows[] = {
        {"an idle connection", "", 0},
        {"a head that never ends", "GET /page.js HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: a", 0},
        {"a stream without the session", "GET /events HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", 403},
        {"a stream with the cookie under another name", "GET /events HTTP/1.1\r\nHost: evil.example:" + std::to_string(port) +
                                                             "\r\nCookie: " + cookie() + "\r\n\r\n", 403},
        {"a head that is not a request", "HELLO\r\n\r\n", 400},
        {"a head larger than any the page sends", "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'x'), 431},
        {"a body whose length cannot be read", pageRequest("POST", "/ev") + "Origin: http://" + host() +
                                                    "\r\nContent-Type: application/json\r\nContent-Length: 12x\r\n\r\n", 400},
        {"a body with two framings", pageRequest("POST", "/ev") + "Origin: http://" + host() +
                                         "\r\nContent-Type: application/json\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawHttpClient stranger(port);
        ASSERT_TRUE(stranger.send(row.sends));
        if (row.status != 0) {
            const auto response = stranger.readResponse(kPatience);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, row.status);
            EXPECT_EQ(response->header("Connection"), "close");
        }
        EXPECT_TRUE(stranger.waitClosed(limits.headTime + 1000ms)) << "still open";
    }

    RawHttpClient page(port);
    for (int request = 0; request < 2; ++request) {
        ASSERT_TRUE(page.send(pageRequest("GET", "/page.css") + "\r\n"));
        const auto response = page.readResponse(kPatience);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_FALSE(response->body.empty());
        if (request == 0) {
            EXPECT_FALSE(page.waitClosed(2 * limits.headTime)) << "the page's connection was closed between its requests";
        }
    }
}

// Every local process shares the loopback address, so connections without the session are
// capped together: a new one closes the oldest, and the page's connection is never among them.
TEST_F(DesktopServerAttackTest, ANewStrangerClosesTheOldestAndNeverThePage)
{
    auto limits = quickLimits();
    limits.headTime = 10000ms; // none runs out during the test
    limits.maxStrangers = 4;
    serve(limits);
    RawHttpClient page(port);
    ASSERT_TRUE(page.send(pageRequest("GET", "/page.css") + "\r\n"));
    ASSERT_TRUE(page.readResponse(kPatience));

    auto strangers = connect(4);
    // Each is accepted before the next arrives, so "oldest" is the order of connecting.
    for (auto& s : strangers) {
        s->send("G");
        ASSERT_FALSE(s->waitClosed(20ms));
    }
    auto newcomer = std::make_unique<RawHttpClient>(port);
    EXPECT_TRUE(strangers[0]->waitClosed(kPatience)) << "the oldest stranger was kept";
    for (std::size_t i = 1; i < strangers.size(); ++i)
        EXPECT_FALSE(strangers[i]->waitClosed(0ms)) << "stranger " << i << " was closed, not the oldest";

    auto flood = connect(20);
    ASSERT_TRUE(flood.back()->send("G"));
    ASSERT_TRUE(page.send(pageRequest("GET", "/page.css") + "\r\n"));
    const auto again = page.readResponse(kPatience);
    ASSERT_TRUE(again) << "the page's connection was closed for strangers";
    EXPECT_EQ(again->status, 200);
}

// The program ends on SIGTERM through the ordinary path, which stops the server: with clients
// that hold connections in every way at once, it must still be over within 2 s. A child process,
// so that a hang fails the test.
TEST_F(DesktopServerAttackTest, SigtermDuringAnAttackEndsTheProcessAtOnce)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        MainLoop loop;
        MainLoop::install(&loop);
        DesktopServer server({[](std::uint64_t) {}, [](const std::string&) {}});
        if (!server.start())
            std::_Exit(2);
        linux_platform::TerminationSignals signals([&] {
            server.stop();
            [[maybe_unused]] const auto written = ::write(report[1], "stopped\n", 8);
            loop.quit(0);
        });
        const std::string address = std::to_string(server.port()) + " " + server.token() + "\n";
        [[maybe_unused]] const auto written = ::write(report[1], address.data(), address.size());
        std::_Exit(loop.run());
    }
    ::close(report[1]);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    auto readLine = [&](std::string& all) {
        const auto end = Clock::now() + kPatience;
        while (all.find('\n') == std::string::npos && Clock::now() < end) {
            pollfd p{report[0], POLLIN, 0};
            if (::poll(&p, 1, 100) == 1) {
                char buffer[256];
                const ssize_t n = ::read(report[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                all.append(buffer, static_cast<std::size_t>(n));
            }
        }
        const auto newline = all.find('\n');
        std::string line = newline == std::string::npos ? std::string() : all.substr(0, newline);
        all.erase(0, newline == std::string::npos ? all.size() : newline + 1);
        return line;
    };
    std::string received;
    std::istringstream(readLine(received)) >> port >> token;
    ASSERT_GT(port, 0) << "the child did not start serving";

    auto idle = connect(10);
    auto slow = connect(10);
    for (auto& s : slow)
        s->send("GET /page.js HTTP/1.1\r\nHost: " + host() + "\r\nX-Slow: a");
    auto streams = connect(2);
    for (auto& s : streams)
        s->send(pageRequest("GET", "/events") + "\r\n");
    auto bodies = connect(2);
    for (auto& s : bodies)
        s->send(pageRequest("POST", "/ev") + "Origin: http://" + host() +
                "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(1000));
    auto cookieless = connect(20);
    for (auto& s : cookieless)
        s->send("GET /events HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    for (auto& s : slow)
        s->send("a");
    std::vector<Clock::duration> took;
    for (int step = 0; step < 5; ++step) {
        const Answer script = legit("GET", "/page.js");
        EXPECT_EQ(script.status, 200);
        took.push_back(script.took);
    }
    std::sort(took.begin(), took.end());
    EXPECT_LT(took[took.size() / 2], kAnswerBound);

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    pollfd wait{ended, POLLIN, 0};
    const bool done = ended >= 0 && ::poll(&wait, 1, 2000) == 1;
    if (!done)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (ended >= 0)
        ::close(ended);
    EXPECT_TRUE(done) << "the process was still running 2 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(readLine(received), "stopped") << "the terminate path did not run to its end";
    ::close(report[0]);
    for (auto& s : streams)
        EXPECT_TRUE(s->waitClosed(kPatience));
}

} // namespace
} // namespace veln::web
