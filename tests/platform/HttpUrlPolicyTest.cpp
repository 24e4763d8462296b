#include "platform/HttpUrlPolicy.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using HttpUrlPolicy::Verdict;

TEST(HttpUrlPolicyTest, HttpsAnywherePlainHttpOnlyToThisComputer)
{
    struct Case {
        const char* url;
        Verdict expected;
    };
    const Case cases[] = {
        {"https://example.com/api/ping", Verdict::allowed},
        {"HTTPS://Example.COM/x", Verdict::allowed},
        {"https://10.0.0.1:8443/", Verdict::allowed},
        {"http://127.0.0.1:8080/api", Verdict::allowed},
        {"http://127.255.0.9/", Verdict::allowed},
        {"http://localhost/", Verdict::allowed},
        {"http://LOCALHOST:1/", Verdict::allowed},
        {"http://[::1]:9000/", Verdict::allowed},
        {"http://example.com/", Verdict::insecure},
        {"http://128.0.0.1/", Verdict::insecure},
        {"http://10.0.0.1/", Verdict::insecure},
        {"http://localhost.example.com/", Verdict::insecure},
        {"http://127.0.0.1.example.com/", Verdict::insecure},
        {"http://127.0.0.1@example.com/", Verdict::insecure},
        {"http://[::2]/", Verdict::insecure},
        {"http://[::ffff:8.8.8.8]/", Verdict::insecure},
        {"ftp://127.0.0.1/", Verdict::insecure},
        {"file:///etc/passwd", Verdict::insecure},
        {"", Verdict::invalid},
        {"example.com/path", Verdict::invalid},
        {"https://", Verdict::invalid},
        {"https://example.com/\r\nX: 1", Verdict::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpUrlPolicy::check(c.url), c.expected);
    }
}

TEST(HttpUrlPolicyTest, LoopbackHosts)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true}, {"localhost", true}, {"[::1]", true}, {"::1", true},
        {"127.0.0", false}, {"127.0.0.256", false}, {"127.0.0.1.", false}, {"0127.0.0.1", false},
        {"126.0.0.1", false}, {"", false}, {"127..0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(HttpUrlPolicy::isLoopbackHost(c.host), c.loopback);
    }
}

} // namespace
} // namespace veln
