#include "platform/web/DesktopServer.h"

#include "support/TestLoop.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace veln::web {
namespace {

struct DesktopServerConcurrentTest : testing::Test {
    test::TestLoop t;
    std::vector<std::uint64_t> connected;
    std::vector<std::string> posted;
    DesktopServer server{{[this](std::uint64_t s) { connected.push_back(s); },
                          [this](const std::string& body) { posted.push_back(body); }}};

    void SetUp() override { ASSERT_TRUE(server.start()); }

    httplib::Headers withCookie() const
    {
        return {{"Cookie", "veln_session=" + server.token()}};
    }
    std::unique_ptr<httplib::Client> client() const
    {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        c->set_read_timeout(5, 0);
        return c;
    }
};

TEST_F(DesktopServerConcurrentTest, ThePageHasAnIconAndOnlyItsOwnPageGetsIt)
{
    auto page = client()->Get("/", withCookie());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<link rel=\"icon\" href=\"/favicon.svg\""), std::string::npos);
    for (const char* path : {"/favicon.svg", "/favicon.ico"}) {
        SCOPED_TRACE(path);
        auto icon = client()->Get(path, withCookie());
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->status, 200);
        EXPECT_EQ(icon->get_header_value("Content-Type"), "image/svg+xml");
        EXPECT_TRUE(icon->body.starts_with("<svg"));
        auto refused = client()->Get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << "without the cookie";
    }
}

TEST_F(DesktopServerConcurrentTest, ThePrintedAddressTradesItsTokenForAStrictCookie)
{
    EXPECT_EQ(server.token().size(), 64u);
    EXPECT_EQ(server.url(), "http://127.0.0.1:" + std::to_string(server.port()) + "/?token=" + server.token());
    auto res = client()->Get("/?token=" + server.token());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 303);
    EXPECT_EQ(res->get_header_value("Location"), "/");
    EXPECT_EQ(res->get_header_value("Set-Cookie"), "veln_session=" + server.token() + "; HttpOnly; SameSite=Strict; Path=/");

    auto page = client()->Get("/", withCookie());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
    EXPECT_NE(page->body.find("<script src=\"/page.js\" defer></script>"), std::string::npos);
    EXPECT_EQ(page->body.find("<script>"), std::string::npos) << "no inline script";

    auto refused = client()->Get("/");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_FALSE(refused->has_header("Set-Cookie"));
}

TEST_F(DesktopServerConcurrentTest, PostsAreAnsweredAtOnceAndAppliedOnTheMainLoop)
{
    auto headers = withCookie();
    headers.emplace("Origin", "http://127.0.0.1:" + std::to_string(server.port()));
    auto res = client()->Post("/ev", headers, R"({"session":"s","evs":[]})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    EXPECT_TRUE(posted.empty()) << "no server thread touches the desktop";
    ASSERT_TRUE(t.loop.runUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted.front(), R"({"session":"s","evs":[]})");

    const std::string big(DesktopServer::maxBody + 1, ' ');
    auto tooBig = client()->Post("/ev", headers, big, "application/json");
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->status, 413);
}

TEST_F(DesktopServerConcurrentTest, StreamsCarryMessagesAreLimitedToTwoAndCloseBeforeStop)
{
    std::mutex mutex;
    std::vector<std::string> received[2];
    std::atomic<int> ended{0};
    auto open = [&](int index) {
        return std::thread([&, index] {
            auto c = client();
            // A stream is idle until the test sends: it waits for the server's end, which stop()
            // brings, however slow the machine, not for a fixed time.
            c->set_read_timeout(120, 0);
            c->Get("/events", withCookie(), [&](const char* data, std::size_t length) {
                std::lock_guard lock(mutex);
                received[index].emplace_back(data, length);
                return true;
            });
            ++ended;
        });
    };
    // The HTTP library is built without the thread sanitizer: the first request made here sets
    // up its parsing state (function-local statics) before any client thread exists, since two
    // threads' first requests would set it up at once under guards the sanitizer cannot see.
    ASSERT_TRUE(client()->Get("/", withCookie()));
    std::thread first = open(0);
    std::thread second = open(1);
    // A failed assertion below returns early: the streams end with the server, and the threads are
    // joined, so that the failure is reported instead of the process ending with it unwritten.
    struct Joined {
        DesktopServer& server;
        std::thread& first;
        std::thread& second;
        ~Joined()
        {
            server.stop();
            for (std::thread* thread : {&first, &second})
                if (thread->joinable())
                    thread->join();
        }
    } joinedAtExit{server, first, second};
    ASSERT_TRUE(t.loop.runUntil([&] { return connected.size() == 2; }))
        << connected.size() << " streams connected, " << ended.load() << " clients ended";
    EXPECT_EQ(server.openStreams(), 2u);

    auto third = client()->Get("/events", withCookie());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 503) << "a third page waits for a slot";

    server.sendTo(connected[0], R"({"t":"full"})");
    server.send(R"({"t":"delta"})");
    auto joined = [&](int i) {
        std::lock_guard lock(mutex);
        std::string all;
        for (const auto& chunk : received[i])
            all += chunk;
        return all;
    };
    // Which client got which stream id is the server's order of accepting them.
    const std::string both = "data: {\"t\":\"full\"}\n\ndata: {\"t\":\"delta\"}\n\n";
    const std::string deltaOnly = "data: {\"t\":\"delta\"}\n\n";
    ASSERT_TRUE(t.loop.runUntil([&] {
        return (joined(0) == both && joined(1) == deltaOnly) || (joined(1) == both && joined(0) == deltaOnly);
    })) << "received \"" << joined(0) << "\" and \"" << joined(1) << "\"; " << ended.load() << " clients ended";

    // Open streams do not hold stop().
    server.stop();
    first.join();
    second.join();
    EXPECT_EQ(ended.load(), 2);
}

TEST_F(DesktopServerConcurrentTest, AClosedPageFreesItsStreamSlot)
{
    std::atomic<bool> stop{false};
    std::thread page([&] {
        auto c = client();
        c->Get("/events", withCookie(), [&](const char*, std::size_t) { return !stop.load(); });
    });
    ASSERT_TRUE(t.loop.runUntil([&] { return connected.size() == 1; }));
    stop = true;
    server.send("{}"); // the page's receiver answers false and drops the connection
    page.join();
    ASSERT_TRUE(t.loop.runUntil([&] { return server.openStreams() == 0; }));
}

} // namespace
} // namespace veln::web
