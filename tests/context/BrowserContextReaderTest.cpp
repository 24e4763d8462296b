// The browser front tab (script texts, answers through a scripted runner and through a stand-in
// osascript run by the real process runner, time-out), address and title cleaning, the page line,
// and the visible-window list.
#include "context/BrowserContextReader.h"
#include "context/WindowContext.h"
#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ScriptedProcessRunner.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sys/stat.h>

namespace veln {
namespace {

namespace B = BrowserContextReader;

TEST(BrowserContextReaderTest, ScriptTextsAreExact)
{
    EXPECT_EQ(B::frontTabScript(*B::target("com.google.Chrome")),
              "tell application \"Google Chrome\"\n"
              "  if (count of windows) is 0 then return \"\"\n"
              "  set u to URL of active tab of front window\n"
              "      set ti to title of active tab of front window\n"
              "  return u & linefeed & ti\n"
              "end tell");
    EXPECT_EQ(B::frontTabScript(*B::target("com.apple.SafariTechnologyPreview")),
              "tell application \"Safari\"\n"
              "  if (count of windows) is 0 then return \"\"\n"
              "  set u to URL of front document\n"
              "      set ti to name of front document\n"
              "  return u & linefeed & ti\n"
              "end tell");
    EXPECT_EQ(B::target("com.brave.Browser.beta"), (B::ScriptTarget{"Brave Browser", false, true}));
    EXPECT_EQ(B::target("com.google.chrome"), std::nullopt) << "letter case counts";
    EXPECT_EQ(B::target("com.apple.TextEdit"), std::nullopt);
}

TEST(BrowserContextReaderTest, LinuxBrowsersAreKnownByTheirProgramAndNeverScripted)
{
    // The program file's name X11 gives each browser of a Linux desktop.
    for (const char* program : {"firefox", "firefox-esr", "chromium", "chrome", "brave", "vivaldi-bin", "msedge",
                                "epiphany"}) {
        SCOPED_TRACE(program);
        const auto t = B::target(program);
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->scriptable);
        EXPECT_FALSE(B::scriptRouteAvailable(*t));
        sim::ScriptedProcessRunner runner;
        runner.answer(B::kScriptRunner, "https://example.com/a\nExample page\n", 0);
        EXPECT_EQ(B::frontTab(program, runner), std::nullopt);
        EXPECT_TRUE(runner.requests().empty()) << "a browser that takes no script is never sent one";
    }
    EXPECT_EQ(B::target("Firefox-esr"), std::nullopt) << "letter case counts";
    EXPECT_EQ(B::target("gnome-text-editor"), std::nullopt);
}

TEST(BrowserContextReaderTest, FrontTabFromScriptOutput)
{
    struct Case {
        const char* name;
        std::string output;
        int exitCode;
        std::optional<B::FrontTab> tab;
    } cases[] = {
        {"address and title", "https://example.com/a\nExample page\n", 0, B::FrontTab{"Example page", "https://example.com/a"}},
        {"padding trimmed", "  https://example.com/a  \n  Title  \n\n", 0, B::FrontTab{"Title", "https://example.com/a"}},
        {"title with a line feed keeps its rest", "https://e.com\nTwo\nlines", 0, B::FrontTab{"Two\nlines", "https://e.com"}},
        {"no windows", "\n", 0, std::nullopt},
        {"empty title", "https://example.com/a\n", 0, std::nullopt},
        {"one line only", "https://example.com/a", 0, std::nullopt},
        {"empty address", "\nTitle", 0, std::nullopt},
        {"sensitive address", "https://www.paypal.com/signin\nLog in", 0, std::nullopt},
        {"automation refused", "", 1, std::nullopt},
        {"non-zero exit with output", "https://example.com\nTitle", 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScriptedProcessRunner runner;
        runner.answer(B::kScriptRunner, c.output, c.exitCode);
        EXPECT_EQ(B::frontTab("com.google.Chrome", runner), c.tab);
        const auto requests = runner.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"-e", B::frontTabScript(*B::target("com.google.Chrome"))}));
        EXPECT_EQ(requests[0].timeout, Millis(2000));
        EXPECT_EQ(requests[0].outputLimit, B::kMaxScriptOutput);
    }
    sim::ScriptedProcessRunner runner;
    EXPECT_EQ(B::frontTab("com.apple.TextEdit", runner), std::nullopt);
    EXPECT_TRUE(runner.requests().empty()) << "no script for an unsupported browser";
    EXPECT_EQ(B::frontTab("com.apple.Safari", runner), std::nullopt) << "no osascript: no answer";
}

TEST(BrowserContextReaderTest, TruncatedOutputIsNoAnswer)
{
    sim::ScriptedProcessRunner runner;
    runner.answer(B::kScriptRunner, "https://example.com/" + std::string(B::kMaxScriptOutput, 'a') + "\nTitle");
    EXPECT_EQ(B::frontTab("com.google.Chrome", runner), std::nullopt);
}

TEST(BrowserContextReaderTest, OneQueryPerBrowserAtATime)
{
    sim::ScriptedProcessRunner runner;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    runner.on(B::kScriptRunner, [&](const ProcessRequest&) {
        entered.set_value();
        released.wait();
        ProcessResult r;
        r.exitCode = 0;
        r.standardOutput = "https://example.com\nFirst";
        return r;
    });
    auto first = std::async(std::launch::async, [&] { return B::frontTab("com.google.Chrome", runner); });
    entered.get_future().wait();
    EXPECT_EQ(B::frontTab("com.google.Chrome", runner), std::nullopt) << "the same browser is busy";
    sim::ScriptedProcessRunner other;
    other.answer(B::kScriptRunner, "https://other.example\nOther");
    EXPECT_TRUE(B::frontTab("com.apple.Safari", other)) << "another browser is not held up";
    release.set_value();
    EXPECT_EQ(first.get(), (B::FrontTab{"First", "https://example.com"}));
    EXPECT_EQ(runner.requests().size(), 1u);
}

class StandInScript : public ::testing::Test {
protected:
    void install(const std::string& body)
    {
        const auto path = dir.path() / "osascript";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
    }
    test::TempDir dir;
};

TEST_F(StandInScript, RealRunnerAnswersThroughTheStandIn)
{
    install("[ \"$1\" = -e ] || exit 2\ncase \"$2\" in *'\"Vivaldi\"'*) printf 'https://www.news.example/world-news/today?id=1\\nWorld news | News\\n' ;; *) exit 3 ;; esac");
    linux_platform::PosixProcessRunner runner({dir.path()});
    const auto tab = B::frontTab("com.vivaldi.Vivaldi", runner);
    ASSERT_TRUE(tab);
    EXPECT_EQ(B::contextLine(tab->title, tab->url), "Looking at World news \u2014 news.example/world news");
    linux_platform::PosixProcessRunner plain;
    EXPECT_EQ(B::frontTab("com.vivaldi.Vivaldi", plain), std::nullopt) << "Linux has no osascript";
}

TEST_F(StandInScript, HangingBrowserIsEndedAtTheTimeOut)
{
    install("exec sleep 30");
    linux_platform::PosixProcessRunner runner({dir.path()});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(B::frontTab("com.google.Chrome", runner), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, Millis(1900));
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(BrowserContextReaderTest, CleaningAddresses)
{
    struct Case {
        const char* url;
        const char* clean;
        const char* brief;
    } cases[] = {
        {"https://www.shop.example/red-shoes/?q=1#top", "shop.example/red shoes", "shop.example/red shoes"},
        {"https://docs.example.com/guide/setup/linux", "docs.example.com/guide/setup/linux", "docs.example.com/guide"},
        {"https://WWW.example.com/x", "WWW.example.com/x", "WWW.example.com/x"},
        {"example.com", "example.com", "example.com"},
        {"https://example.com/caf%C3%A9-menu", "example.com/caf\u00e9 menu", "example.com/caf\u00e9 menu"},
        {"https://example.com/100%-off", "example.com/100% off", "example.com/100% off"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(B::cleanURL(c.url), c.clean);
        EXPECT_EQ(B::briefURL(c.url), c.brief);
    }
    EXPECT_EQ(text::graphemeCount(B::cleanURL("https://e.com/" + std::string(300, 'a'))), 120u);
}

TEST(BrowserContextReaderTest, CleaningTitlesAndThePageLine)
{
    struct Case {
        const char* title;
        const char* clean;
    } cases[] = {
        {"Red bike FOR SALE in town | Market", "Red bike"},
        {"Docs | Example", "Docs"},
        {"Old car for sale, cheap", "Old car"},
        {"Two\nlines", "Two lines"},
        {"\t Padded \t", "Padded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(B::cleanTitle(c.title), c.clean);
    }
    EXPECT_EQ(B::contextLine("Docs | Example", "https://www.example.com/guide/x"), "Looking at Docs \u2014 example.com/guide");
    EXPECT_EQ(B::contextLine("", "https://example.com/a/b"), "Looking at example.com/a");
    EXPECT_EQ(B::contextLine("Only a title", ""), "Looking at Only a title");
    EXPECT_EQ(B::contextLine("", ""), "");
}

TEST(WindowContextTest, VisibleApplicationsFrontToBack)
{
    test::TestLoop loop;
    ScopedPlatform platform(sim::SimPlatform::make());
    auto& desktop = *sim::SimPlatform::current().desktop;
    const auto chrome = desktop.launchApp("com.google.Chrome", "Chrome");
    const auto safari = desktop.launchApp("com.apple.Safari", "Safari");
    const auto notes = desktop.launchApp("com.example.Notes", "Notes");
    const auto own = desktop.launchApp("app.tarno.Tarno", "Veln");
    const auto faint = desktop.launchApp("com.example.Faint", "Faint");
    const auto overlay = desktop.launchApp("com.example.Overlay", "Overlay");
    const auto tiny = desktop.launchApp("com.example.Tiny", "Tiny");
    const auto noBundle = desktop.launchApp("", "Helper");
    desktop.addWindow(chrome, "back", Rect(0, 0, 800, 600));
    desktop.addWindow(safari, "", Rect(0, 0, 800, 600));
    desktop.addWindow(notes, "", Rect(0, 0, 400, 300));
    desktop.addWindow(chrome, "front", Rect(0, 0, 800, 600));
    desktop.addWindow(own, "", Rect(0, 0, 800, 600));
    desktop.addWindow(noBundle, "", Rect(0, 0, 800, 600));
    desktop.addWindow(tiny, "", Rect(0, 0, 299, 300));
    auto list = *desktop.onScreenWindows();
    WindowInfo faintWindow = list.front();
    faintWindow.ownerPid = faint;
    faintWindow.alpha = 0.4;
    WindowInfo overlayWindow = list.front();
    overlayWindow.ownerPid = overlay;
    overlayWindow.layer = 25;
    list.insert(list.begin(), {faintWindow, overlayWindow});
    desktop.setWindowList(list);

    EXPECT_EQ(WindowContext::visibleAppBundles(90000),
              (std::vector<std::string>{"com.google.Chrome", "com.example.Notes", "com.apple.Safari"}));
    EXPECT_EQ(WindowContext::visibleAppBundles(0),
              (std::vector<std::string>{"com.example.Tiny", "com.google.Chrome", "com.example.Notes", "com.apple.Safari"}));
    EXPECT_EQ(WindowContext::visibleBrowserBundles(), (std::vector<std::string>{"com.google.Chrome", "com.apple.Safari"}));
    desktop.setWindowList(std::optional<std::vector<WindowInfo>>());
    EXPECT_TRUE(WindowContext::visibleAppBundles(0).empty()) << "a window list that cannot be read";
}

} // namespace
} // namespace veln
