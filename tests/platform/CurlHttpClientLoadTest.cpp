#include "platform/linux/CurlHttpClient.h"

#include "support/LoopbackServer.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <map>

namespace veln {
namespace {

// Many overlapping requests, some cancelled while in flight, the rest cut off by destroying the
// client: every request completes exactly once, on the main loop.
TEST(CurlHttpClientLoadTest, EveryRequestCompletesExactlyOnceOnMain)
{
    test::TestLoop t;
    test::LoopbackServer server;
    server.on("GET", "/fast", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(20000, 'x'), "text/plain");
    });
    server.on("GET", "/held", [&](const httplib::Request&, httplib::Response& res) {
        server.waitForGate("held");
        res.set_content("late", "text/plain");
    });

    auto client = std::make_unique<linux_platform::CurlHttpClient>();
    std::map<int, int> completions;
    std::map<int, std::string> outcomes;
    std::vector<HttpTask> tasks;
    bool offMain = false;
    const int total = 24;
    for (int i = 0; i < total; ++i) {
        HttpRequest request;
        request.url = server.url(i % 3 == 0 ? "/held" : "/fast");
        tasks.push_back(client->send(request, [&, i](HttpResponse response) {
            offMain = offMain || !t.loop.isMainThread();
            ++completions[i];
            outcomes[i] = response.error ? std::string(toString(*response.error))
                                         : std::to_string(response.status);
        }));
    }
    for (int i = 0; i < total; i += 6)
        tasks[static_cast<std::size_t>(i)].cancel();

    // Every fast request answers; the held ones wait for the cancel or the destruction.
    ASSERT_TRUE(t.loop.runUntil([&] { return completions.size() >= static_cast<std::size_t>(total - total / 3 + total / 6); },
                                Millis(20000)));
    client.reset();
    t.loop.runPending();

    ASSERT_EQ(completions.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(completions[i], 1);
        EXPECT_EQ(outcomes[i], i % 3 == 0 ? "cancelled" : "200");
    }
    EXPECT_FALSE(offMain);
    server.openGate("held");
}

} // namespace
} // namespace veln
