// The page a Linux browser shows becomes context: Debian's Firefox ESR and Chromium, each with a
// fresh profile and no network, show a local page in the headless session; the application reads
// its title and address from the accessibility tree (there is no script route on Linux), and the
// page line reaches the brief of the next prediction in the editor.
#include "x11/e2e/DesktopApp.h"

#include "capture/AXScreenReader.h"
#include "context/ContextStore.h"
#include "context/DocumentContextService.h"
#include "coordinator/PredictionLog.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "support/DebianBrowsers.h"
#include "support/SessionProcesses.h"
#include "x11/HeadlessDesktop.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

class BrowserPageTest : public ::testing::TestWithParam<DebianBrowser> {
protected:
    void SetUp() override
    {
        if (!SessionProcesses::installed(GetParam().program))
            GTEST_SKIP() << GetParam().program << " is not installed";
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
    }
    void TearDown() override
    {
        if (app && browser > 0 && !app->session().end(browser, SIGTERM))
            app->session().end(browser, SIGKILL);
    }

    std::optional<std::string> screenItem()
    {
        for (const auto& item : ContextStore::shared().items())
            if (item.kind == SnippetKind::screen)
                return item.text;
        return std::nullopt;
    }

    std::unique_ptr<DesktopApp> app;
    pid_t browser = -1;
};

TEST_P(BrowserPageTest, TheFrontPageOfALinuxBrowserReachesTheBrief)
{
    HeadlessDesktop& session = app->session();
    const std::filesystem::path folder = std::filesystem::path(session.folder()) / (std::string("page-") + GetParam().program);
    std::filesystem::create_directories(folder / "profile");
    const std::filesystem::path page = folder / "harbour.html";
    std::ofstream(page) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Harbour works</title></head>"
                           "<body><h1>Harbour works</h1><p>The harbour works start on Monday.</p>"
                           "<textarea></textarea></body></html>";
    const std::string url = "file://" + page.string();
    browser = session.launch(GetParam().command((folder / "profile").string(), url), GetParam().environment);
    ASSERT_GT(browser, 0);

    // The browser is up once its tree shows the page with its address and its own name (Firefox
    // shows the address a moment before it names the document).
    std::optional<AXScreenReader::Page> shown;
    app->runUntil(
        [&] {
            shown = AXScreenReader::focusedPage(browser);
            return shown && shown->url == url && shown->title == "Harbour works";
        },
        60s);
    ASSERT_TRUE(shown && shown->url == url) << GetParam().name << " shows no page with the address " << url << " ("
                                            << (shown ? shown->title + " / " + shown->url : std::string("nothing")) << ")";
    EXPECT_EQ(shown->title, "Harbour works") << "the page's own name, not the window's";

    // In front, its page becomes the line; the address is cut to its first segment.
    ASSERT_TRUE(Platform::current().workspace->activate(browser));
    const std::string firstSegment = "/" + (++std::filesystem::path(page).begin())->string();
    const std::string line = "Looking at Harbour works \u2014 " + firstSegment;
    ASSERT_TRUE(app->runUntil([&] { return screenItem().value_or("").find(line) != std::string::npos; }, 20s))
        << "the context holds \"" << screenItem().value_or("<nothing>") << "\"";

    // A local page is also the window's open document: its web document names the file (asked
    // again while the browser, busy with the page it just showed, answers slowly).
    std::optional<std::filesystem::path> document;
    EXPECT_TRUE(app->runUntil(
        [&] {
            document = DocumentContextService::focusedDocumentURL();
            return document == page;
        },
        10s))
        << "the open document read is " << (document ? document->string() : std::string("nothing"));

    // Back in the editor, the next prediction's brief carries it.
    ASSERT_TRUE(Platform::current().workspace->activate(session.editorPid()));
    ASSERT_TRUE(session.editor("focus text"));
    app->type("See you at the ");
    const bool briefed = app->runUntil(
        [&] {
            for (const auto& record : PredictionLog::shared().records.get())
                if (record.brief.find(line) != std::string::npos)
                    return true;
            return false;
        },
        20s);
    EXPECT_TRUE(briefed) << "no prediction's brief holds \"" << line << "\"";
}

TEST_P(BrowserPageTest, TheTabInFrontIsThePageOfTwo)
{
    HeadlessDesktop& session = app->session();
    const std::filesystem::path folder = std::filesystem::path(session.folder()) / (std::string("tabs-") + GetParam().program);
    std::filesystem::create_directories(folder / "profile");
    // The first page opens the second in a new tab in front, which leaves the first behind it and
    // before it in the tree.
    std::ofstream(folder / "behind.html") << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tide tables</title>"
                                             "</head><body><a id=\"on\" href=\"front.html\" target=\"_blank\">Ferry</a>"
                                             "<script>document.getElementById('on').focus();</script></body></html>";
    std::ofstream(folder / "front.html") << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Ferry times</title>"
                                            "</head><body><p>The ferry leaves at nine.</p></body></html>";
    const std::string behind = "file://" + (folder / "behind.html").string();
    const std::string front = "file://" + (folder / "front.html").string();
    browser = session.launch(GetParam().command((folder / "profile").string(), behind), GetParam().environment);
    ASSERT_GT(browser, 0);

    std::optional<AXScreenReader::Page> shown;
    auto showsPage = [&](const std::string& url, std::chrono::milliseconds timeout) {
        return app->runUntil(
            [&] {
                shown = AXScreenReader::focusedPage(browser);
                return shown && shown->url == url;
            },
            timeout);
    };
    ASSERT_TRUE(showsPage(behind, 60s)) << GetParam().name << " shows no page";
    ASSERT_TRUE(Platform::current().workspace->activate(browser));
    app->press(XK_Return);
    EXPECT_TRUE(showsPage(front, 20s)) << "the page read is "
                                       << (shown ? shown->title + " / " + shown->url : std::string("nothing"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Ferry times");
    // The window's open document is the one in front too.
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), folder / "front.html");
}

INSTANTIATE_TEST_SUITE_P(DebianBrowsers, BrowserPageTest, ::testing::ValuesIn(debianBrowsers()),
                         [](const ::testing::TestParamInfo<DebianBrowser>& param) { return std::string(param.param.testName); });

} // namespace
} // namespace veln::test
