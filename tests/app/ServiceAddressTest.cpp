#include "app/ServiceAddress.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(ServiceAddressTest, OnlyHttpsOrLoopbackHttpBasesAreAccepted)
{
    struct Case {
        const char* base;
        bool accepted;
    };
    const Case cases[] = {
        {"https://example.org", true},
        {"https://example.org/", true},
        {"HTTPS://Example.ORG:8443", true},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.9.9", true},
        {"http://localhost:5000", true},
        {"http://[::1]:5000", true},
        {"http://example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.256", false},
        {"http://127.-0.0.180", false},
        {"http://127.+1.0.1", false},
        {"https://user:pw@example.org", false},
        {"https://example.org/api", false},
        {"https://example.org?x=1", false},
        {"https://example.org#top", false},
        {"https://example.org:0", false},
        {"https://example.org:99999", false},
        {"ftp://example.org", false},
        {"https://", false},
        {"example.org", false},
        {"https://exa mple.org", false},
        // Brackets only around an IPv6 literal; the HTTP layer would refuse anything else.
        {"https://my]bmy.baexamayment", false},
        {"https://ex[ample.org", false},
        {"https://[]", false},
        {"https://[::1]:8443", true},
        {"https://[fe80::1%25eth0]", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(ServiceAddress::isAcceptableBase(c.base), c.accepted);
    }
}

TEST(ServiceAddressTest, EndpointsFollowTheConfiguredBaseAndRefuseABadOne)
{
    ScopedPlatform p(sim::SimPlatform::make());
    auto& defaults = *Platform::current().defaults;

    EXPECT_FALSE(ServiceAddress::base()) << "unset, there is no service at all";
    EXPECT_FALSE(ServiceAddress::endpoint("/api/ping"));
    EXPECT_FALSE(ServiceAddress::isServiceAddress("https://service.example/donate"));

    defaults.set("serviceBaseURL", "http://127.0.0.1:4567/");
    EXPECT_EQ(ServiceAddress::endpoint("/api/issue"), "http://127.0.0.1:4567/api/issue");
    EXPECT_EQ(ServiceAddress::endpoint("/api/ping", {{"i", "A B&C"}, {"v", "1.0+é"}}),
              "http://127.0.0.1:4567/api/ping?i=A%20B%26C&v=1.0%2B%C3%A9");

    defaults.set("serviceBaseURL", "http://evil.example");
    EXPECT_FALSE(ServiceAddress::endpoint("/api/ping")) << "plain HTTP off this machine is refused";
    EXPECT_FALSE(ServiceAddress::isServiceAddress("http://evil.example/donate"));
}

TEST(ServiceAddressTest, TheServiceAddressIsItsOwnOriginOnly)
{
    ScopedPlatform p(sim::SimPlatform::make());
    Platform::current().defaults->set("serviceBaseURL", "https://service.example");
    struct Case {
        const char* url;
        bool own;
    };
    const Case cases[] = {
        {"https://service.example/donate", true},
        {"https://SERVICE.example:443/thanks?x=1", true},
        {"https://service.example", true},
        {"http://service.example/donate", false},
        {"https://service.example:8443/donate", false},
        {"https://service.example.evil.org/donate", false},
        {"https://evil.org/?https://service.example", false},
        {"https://service.example@evil.org/", false},
        {"https://user@service.example/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ServiceAddress::isServiceAddress(c.url), c.own);
    }
}

} // namespace
} // namespace veln
