#include "platform/linux/CurlHttpClient.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <map>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln {
namespace {

// A socket on 127.0.0.1 that listens but never accepts: the kernel completes the handshake, so
// requests to it stay in flight until cancelled. No server library is involved, which keeps this
// suite free of races the sanitizer cannot see into.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_fd, 64) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("silent listener: cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

TEST(CurlHttpClientConcurrentTest, CancelsFailuresAndDestructionEachCompleteExactlyOnceOnMain)
{
    test::TestLoop t;
    SilentListener silent;
    std::string deadUrl;
    {
        SilentListener closed;
        deadUrl = closed.url();
    }

    auto client = std::make_unique<linux_platform::CurlHttpClient>();
    std::map<int, int> completions;
    std::map<int, std::string> outcomes;
    std::vector<HttpTask> tasks;
    bool offMain = false;
    const int total = 30;
    auto expected = [](int i) {
        return i % 3 == 0 ? "connectionFailed" : i % 3 == 1 ? "insecureURL" : "cancelled";
    };
    for (int i = 0; i < total; ++i) {
        HttpRequest request;
        request.url = i % 3 == 0 ? deadUrl : i % 3 == 1 ? "http://example.com/" : silent.url();
        tasks.push_back(client->send(request, [&, i](HttpResponse response) {
            offMain = offMain || !t.loop.isMainThread();
            ++completions[i];
            outcomes[i] = response.error ? std::string(toString(*response.error))
                                         : std::to_string(response.status);
        }));
    }
    for (int i = 2; i < total; i += 6)
        tasks[static_cast<std::size_t>(i)].cancel();

    ASSERT_TRUE(t.loop.runUntil([&] { return completions.size() >= 25u; }, Millis(20000)))
        << completions.size() << " of 25 early completions";
    client.reset();
    t.loop.runPending();

    ASSERT_EQ(completions.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(completions[i], 1);
        EXPECT_EQ(outcomes[i], expected(i));
    }
    EXPECT_FALSE(offMain);
}

} // namespace
} // namespace veln
