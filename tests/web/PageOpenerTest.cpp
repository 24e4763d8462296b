// When the program opens its own page in the browser: which starts and requests do, and, with the
// real server and a page's stream connected over the loopback address, that a connected page
// keeps the browser shut and a closed one lets the next request open it (an opener that records
// stands in for xdg-open).
#include "platform/web/PageOpener.h"

#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/web/DesktopServer.h"
#include "platform/web/WebDesktop.h"
#include "support/RawHttpClient.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln::web {
namespace {

using Request = PageOpener::Request;

TEST(PageOpenerTest, OnlyARequestToBeSeenOpensThePageAndOnlyWhenNoPageIsThere)
{
    struct Row {
        const char* name;
        Request request;
        std::size_t connectedPages;
        bool openingUnderway;
        bool opens;
    };
    const Row rows[] = {
        {"a start from a terminal, by scripts/run or at login", Request::launch, 0, false, false},
        {"a start from the application menu", Request::launchToShow, 0, false, true},
        {"a later start from a terminal prints the address", Request::reopen, 0, false, false},
        {"the application menu while a copy runs", Request::reopenToShow, 0, false, true},
        {"the application menu while its page is open", Request::reopenToShow, 1, false, false},
        {"the application menu while the page is on its way", Request::reopenToShow, 0, true, false},
        {"a window from the tray", Request::statusMenuWindow, 0, false, true},
        {"a window from the tray while the page is open", Request::statusMenuWindow, 1, false, false},
        {"a window from the tray while the page reloads", Request::statusMenuWindow, 2, false, false},
        {"a window from the tray while the page is on its way", Request::statusMenuWindow, 0, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(PageOpener::opensPage(r.request, r.connectedPages, r.openingUnderway), r.opens);
    }
}

struct PageOpenerServedTest : testing::Test {
    test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> sp = sim::SimPlatform::make();
    ScopedPlatform p{sp};
    std::shared_ptr<sim::SimApplication> application = std::dynamic_pointer_cast<sim::SimApplication>(sp->application);
    std::unique_ptr<WebDesktop> web = WebDesktop::start(*sp, sp->desktop);
    std::vector<std::string> opened;
    bool browserThere = true;
    PageOpener opener{web->server(), application, [this](const std::string& url) {
                          if (browserThere)
                              opened.push_back(url);
                          return browserThere;
                      }};

    // What the tray's "Open Veln…" does to the application (every item that shows a window
    // activates it), and what its switch does.
    void showWindowFromTheTray()
    {
        opener.runStatusMenuAction([this] { application->activate(true); });
    }

    // The page's stream, as the browser holds it while the page is open.
    std::unique_ptr<test::RawHttpClient> connectPage()
    {
        const int port = web->server().port();
        auto page = std::make_unique<test::RawHttpClient>(port);
        EXPECT_TRUE(page->send("GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                               "\r\nCookie: veln_session=" + web->server().token() + "\r\n\r\n"));
        const auto head = page->readResponse(std::chrono::milliseconds(5000));
        EXPECT_TRUE(head && head->status == 200) << "the stream was refused";
        EXPECT_TRUE(t.loop.runUntil([&] { return web->server().openStreams() == 1; }));
        return page;
    }

    ~PageOpenerServedTest() override
    {
        web.reset();
        t.loop.runPending();
        test::resetSharedInstances();
    }
};

TEST_F(PageOpenerServedTest, AConnectedPageKeepsTheBrowserShutAndAClosedOneLetsTheNextRequestOpenIt)
{
    ASSERT_TRUE(web);
    const std::string url = web->url();

    // Nothing connected: a window from the tray opens the page, once for the one request.
    showWindowFromTheTray();
    EXPECT_EQ(opened, std::vector<std::string>{url});
    // An item that shows no window (the switch, Quit) opens nothing.
    opener.runStatusMenuAction([] {});
    EXPECT_EQ(opened.size(), 1u);

    // The page arrives; while it is connected no request opens another.
    auto page = connectPage();
    showWindowFromTheTray();
    EXPECT_FALSE(opener.request(Request::reopenToShow));
    EXPECT_EQ(opened.size(), 1u);

    // Closed, it no longer shows anything: the next window from the tray opens it again.
    page.reset();
    ASSERT_TRUE(t.loop.runUntil([&] { return web->server().openStreams() == 0; }));
    showWindowFromTheTray();
    EXPECT_EQ(opened, (std::vector<std::string>{url, url}));
}

TEST_F(PageOpenerServedTest, APageOnItsWayIsAwaitedForAWhileAndAFailedOpeningIsNot)
{
    ASSERT_TRUE(web);
    EXPECT_TRUE(opener.request(Request::launchToShow));

    // The browser is still starting: a second click opens no second page, until the opening has
    // had its time.
    EXPECT_FALSE(opener.request(Request::reopenToShow));
    showWindowFromTheTray();
    EXPECT_EQ(opened.size(), 1u);
    t.clock->advance(PageOpener::openingTime);
    EXPECT_TRUE(opener.request(Request::reopenToShow));
    EXPECT_EQ(opened.size(), 2u);

    // A page that connected and closed since ends the wait at once.
    connectPage().reset();
    ASSERT_TRUE(t.loop.runUntil([&] { return web->server().openStreams() == 0; }));
    showWindowFromTheTray();
    EXPECT_EQ(opened.size(), 3u);

    // Where no browser could be started there is nothing to wait for: the next request tries again.
    t.clock->advance(PageOpener::openingTime);
    browserThere = false;
    EXPECT_FALSE(opener.request(Request::launchToShow));
    browserThere = true;
    EXPECT_TRUE(opener.request(Request::reopenToShow));
    EXPECT_EQ(opened.size(), 4u);
}

} // namespace
} // namespace veln::web
