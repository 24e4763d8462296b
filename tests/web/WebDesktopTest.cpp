#include "platform/web/WebDesktop.h"

#include "platform/web/PageAssets.h"

#include "platform/sim/SimPlatform.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln::web {
namespace {

struct WebDesktopTest : testing::Test {
    test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> sp = sim::SimPlatform::make();
    ScopedPlatform p{sp};

    ~WebDesktopTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
    }
};

// On the real desktop the browser window showing the page is recognised by this title.
TEST_F(WebDesktopTest, ThePageCarriesTheTitleItIsRecognisedBy)
{
    EXPECT_NE(PageAssets::indexHtml.find("<title>" + std::string(WebDesktop::pageTitle) + "</title>"), std::string_view::npos);
}

// A platform missing one of the simulated facilities the page shows has nothing to serve.
TEST_F(WebDesktopTest, OnlyADesktopMadeOfTheSimulatedFacilitiesIsServed)
{
    struct Row {
        const char* name;
        void (*strip)(Platform&);
    };
    const Row rows[] = {
        {"no window system", [](Platform& pl) { pl.windows.reset(); }},
        {"no status bar", [](Platform& pl) { pl.statusBar.reset(); }},
        {"no application", [](Platform& pl) { pl.application.reset(); }},
        {"no event system", [](Platform& pl) { pl.events.reset(); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Platform stripped = *sp;
        r.strip(stripped);
        EXPECT_EQ(WebDesktop::start(stripped, sp->desktop), nullptr);
    }
    EXPECT_EQ(WebDesktop::start(*sp, nullptr), nullptr) << "no desktop";
}

} // namespace
} // namespace veln::web
