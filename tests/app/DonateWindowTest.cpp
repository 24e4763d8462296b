#include "app/DonateWindow.h"

#include "base/DebugLog.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/ScriptedProcessRunner.h"
#include "platform/sim/SimApplication.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct DonateWindowTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    DonateWindowTest() { Platform::current().defaults->set("serviceBaseURL", "https://service.example"); }
    ~DonateWindowTest() override
    {
        test::resetSharedInstances();
        t.loop.runPending();
        test::resetSharedInstances();
    }
};

TEST_F(DonateWindowTest, ShowBuildsOneCentredSupportWindowAndRaisesItAfterwards)
{
    auto& donate = DonateWindow::shared();
    donate.show();
    auto window = donate.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Support Veln");
    EXPECT_EQ(window->frame().size, (Size{460, 640}));
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->titleHidden());
    EXPECT_TRUE(window->movableByBackground());
    EXPECT_FALSE(window->releasedWhenClosed());
    EXPECT_TRUE(window->isKey());
    auto web = donate.webView();
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->configuration().javaScriptCanOpenWindowsAutomatically);
    EXPECT_EQ(web->loads(), std::vector<std::string>{"https://service.example/donate"});

    donate.show();
    EXPECT_EQ(donate.window(), window);
    EXPECT_EQ(web->loads().size(), 1u) << "raising does not reload";
    EXPECT_EQ(static_cast<sim::SimApplication&>(*Platform::current().application).activationCount(), 2);

    window->close();
    EXPECT_FALSE(donate.window());
    donate.show();
    ASSERT_TRUE(donate.window());
    EXPECT_NE(donate.window(), window);
    EXPECT_EQ(donate.webView()->loads(), std::vector<std::string>{"https://service.example/donate"});
}

TEST_F(DonateWindowTest, OnlyTheServicesOwnPagesOpenInsideTheWindow)
{
    auto runner = std::make_shared<sim::ScriptedProcessRunner>();
    runner->answer(DonateWindow::browserOpener, "");
    Platform::current().processes = runner;
    DonateWindow::shared().show();
    auto web = DonateWindow::shared().webView();

    EXPECT_TRUE(web->navigate("https://service.example/thanks"));
    EXPECT_FALSE(web->navigate("https://payments.example/pay?x=1;rm -rf ~"));
    EXPECT_FALSE(web->navigate("https://service.example.evil.org/"));
    EXPECT_FALSE(web->navigate("file:///etc/passwd"));
    EXPECT_FALSE(web->navigate("javascript:alert(1)"));
    EXPECT_EQ(web->loads().back(), "https://service.example/thanks");
    DonateWindow::resetShared(); // waits for the opener's worker to finish
    const auto requests = runner->requests();
    ASSERT_EQ(requests.size(), 2u) << "other web links go to the browser; nothing else leaves";
    for (const auto& r : requests)
        EXPECT_EQ(r.executable, DonateWindow::browserOpener);
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"https://payments.example/pay?x=1;rm -rf ~"});
    EXPECT_EQ(requests[1].arguments, std::vector<std::string>{"https://service.example.evil.org/"});
}

TEST_F(DonateWindowTest, TheWindowShowsTheSupportAddressAndItsButtonOpensItInTheBrowser)
{
    struct Case {
        const char* name;
        std::optional<std::string> base;
        std::string shown;
        bool button;
    };
    const Case cases[] = {
        {"a service is set", "https://service.example", "https://service.example/donate", true},
        {"no service is set", std::nullopt, "Veln has no support page on this computer: no web service address is set.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::resetSharedInstances();
        auto runner = std::make_shared<sim::ScriptedProcessRunner>();
        runner->answer(DonateWindow::browserOpener, "");
        Platform::current().processes = runner;
        if (c.base)
            Platform::current().defaults->set("serviceBaseURL", *c.base);
        else
            Platform::current().defaults->remove("serviceBaseURL");

        DonateWindow::shared().show();
        auto content = DonateWindow::shared().window()->contentView();
        ASSERT_TRUE(content);
        const std::string html = content->html();
        EXPECT_NE(html.find(c.shown), std::string::npos) << html;
        EXPECT_EQ(html.find("not built"), std::string::npos) << html;
        EXPECT_EQ(html.find("Open in Browser") != std::string::npos, c.button) << html;

        ViewEvent click;
        click.id = WebView::openInBrowserId;
        EXPECT_EQ(content->dispatch(click), c.button);
        click.id = "elsewhere";
        EXPECT_FALSE(content->dispatch(click));
        DonateWindow::resetShared(); // waits for the opener's worker to finish
        const auto requests = runner->requests();
        if (c.button) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].executable, "/usr/bin/xdg-open");
            EXPECT_EQ(requests[0].arguments, std::vector<std::string>{c.shown}) << "the address is one argument";
        } else {
            EXPECT_TRUE(requests.empty());
        }
    }
}

} // namespace
} // namespace veln
