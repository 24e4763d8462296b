#include "app/UsagePing.h"

#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/MemoryAppBundle.h"
#include "support/LoopbackServer.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct UsagePingTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    test::LoopbackServer server;
    std::vector<std::pair<std::string, std::string>> query;

    UsagePingTest()
    {
        Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
        Platform::current().defaults->set("serviceBaseURL", server.url(""));
        server.on("GET", "/api/ping", [this](const httplib::Request& req, httplib::Response& res) {
            for (const auto& [key, value] : req.params)
                query.emplace_back(key, value);
            res.status = 500; // ignored by the ping
            server.openGate("handled");
        });
    }
    ~UsagePingTest() override
    {
        t.loop.runPending();
        Platform::current().http.reset();
        test::resetSharedInstances();
    }
};

TEST_F(UsagePingTest, SendsTheInstallIdentifierAndVersionOnce)
{
    auto& bundle = static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
    bundle.setInfo("CFBundleShortVersionString", "1.2 beta");
    UsagePing::send();
    ASSERT_TRUE(server.waitForGate("handled")) << "no ping arrived";
    t.loop.runPending();
    EXPECT_EQ(server.received()[0].method, "GET");
    EXPECT_TRUE(server.received()[0].body.empty());
    EXPECT_EQ(query, (std::vector<std::pair<std::string, std::string>>{{"i", SettingsStore::shared().installID()}, {"v", "1.2 beta"}}));
}

TEST_F(UsagePingTest, AMissingVersionIsAQuestionMarkAndAnUnusableBaseSendsNothing)
{
    static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle).removeInfo("CFBundleShortVersionString");
    auto address = UsagePing::address();
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->ends_with("&v=%3F"));

    // Neither an unusable base nor an unset one sends anything, nor looks any name up.
    for (bool unset : {false, true}) {
        SCOPED_TRACE(unset ? "unset" : "unusable");
        if (unset)
            Platform::current().defaults->remove("serviceBaseURL");
        else
            Platform::current().defaults->set("serviceBaseURL", "ftp://example.org");
        EXPECT_FALSE(UsagePing::address());
        UsagePing::send();
        t.loop.runPending();
        EXPECT_TRUE(server.received().empty());
    }
}

} // namespace
} // namespace veln
