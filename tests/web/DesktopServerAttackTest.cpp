// Local processes that misbehave towards the loopback server: idle and half-sent connections,
// event streams without the session, bodies that never end. The page's own requests must still be
// answered at once, and a stop must end every connection. Raw sockets, so each attack sends
// exactly its bytes.
#include "platform/web/DesktopServer.h"

#include "support/RawHttpClient.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace veln::web {
namespace {

using namespace std::chrono_literals;
using test::RawHttpClient;
using Clock = std::chrono::steady_clock;

// How long the page may wait for an answer while an attack goes on.
constexpr auto kAnswerBound = 100ms;
// How long a test waits for something the server should do at once.
constexpr auto kPatience = 5000ms;

struct DesktopServerAttackTest : testing::Test {
    test::TestLoop t;
    std::vector<std::string> posted;
    DesktopServer server{{[](std::uint64_t) {}, [this](const std::string& body) { posted.push_back(body); }}};

    void SetUp() override { ASSERT_TRUE(server.start()); }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }
    std::string cookie() const { return "veln_session=" + server.token(); }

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
        RawHttpClient client(server.port());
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
            clients.push_back(std::make_unique<RawHttpClient>(server.port()));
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
        for (int step = 0; step < 5; ++step) {
            for (auto& a : attackers)
                a->sendSome(attack.eachStep(*this));
            const Answer script = legit("GET", "/page.js");
            EXPECT_EQ(script.status, 200);
            EXPECT_LT(script.took, kAnswerBound) << std::chrono::duration<double, std::milli>(script.took).count() << " ms";
            const Answer post = legit("POST", "/ev", R"({"evs":[]})");
            EXPECT_EQ(post.status, 204);
            EXPECT_LT(post.took, kAnswerBound) << std::chrono::duration<double, std::milli>(post.took).count() << " ms";
        }
    }
}

// A body sent in chunks is cut off at the limit: the answer comes while the sender still sends,
// and the server has stopped taking its bytes long before it would have sent them all.
TEST_F(DesktopServerAttackTest, AChunkedBodyIsRefusedAtTheLimit)
{
    RawHttpClient client(server.port());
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
            client.waitReady(10ms);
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
