// The whole application in the rich editor of a local page (a `contenteditable` as web mail, chat
// and documents use: paragraphs as <div>s, bold, italics, a link, a list and empty paragraphs) in
// Debian's Chromium and Firefox ESR, one start of each browser for every case: the ghost shows at
// the caret on the first line and in a later paragraph, Tab and Right arrow insert once in the
// paragraph that holds the caret, keys typed at a person's pace land as typed, and Return ends
// the line of the ghost shown on it.
#include "x11/e2e/DesktopApp.h"

#include "base/DebugLog.h"
#include "capture/AXTextReader.h"
#include "capture/FocusMonitor.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "support/DebianBrowsers.h"
#include "support/SessionProcesses.h"
#include "x11/HeadlessDesktop.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// The editor as it loads: an empty first paragraph, a paragraph with bold, a link and italics, an
// empty one, a list of two items and an empty last paragraph. The page tells where it draws the
// caret: its title becomes "caret X Y H", in pixels of the page's view.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Letter</title>"
    "<style>body{font:16px sans-serif;margin:16px}"
    "#editor{width:640px;min-height:260px;border:1px solid #888;padding:8px;outline:none}</style></head><body>"
    "<div id=\"editor\" contenteditable=\"true\" spellcheck=\"false\"><div><br></div>"
    "<div>Thanks for the <b>notes</b> on the <a href=\"#plan\">plan</a> and <i>the budget</i>.</div>"
    "<div><br></div><ul><li>first point</li><li>second <b>point</b></li></ul><div><br></div></div>"
    "<script>const editor = document.getElementById('editor');"
    "document.addEventListener('selectionchange', () => {"
    " const s = getSelection();"
    " if (!s.rangeCount || !editor.contains(s.focusNode)) return;"
    " const r = s.getRangeAt(0).cloneRange(); r.collapse(false);"
    " const rects = r.getClientRects(); let b = rects.length ? rects[rects.length - 1] : null;"
    " if (!b || b.height === 0) {"
    "  const n = s.focusNode.nodeType === 1 ? s.focusNode : s.focusNode.parentElement;"
    "  const e = n.getBoundingClientRect(); const st = getComputedStyle(n);"
    "  b = {left: e.left + parseFloat(st.paddingLeft), top: e.top + parseFloat(st.paddingTop),"
    "       height: parseFloat(st.fontSize) * 1.2};"
    " }"
    " document.title = 'caret ' + Math.round(b.left) + ' ' + Math.round(b.top) + ' ' + Math.round(b.height);"
    "});"
    "editor.focus();</script></body></html>\n";

// The editor's text as the user sees it, line by line: a line break between paragraphs, the
// list's bullets, an empty paragraph an empty line.
const std::string kLineTwo = "Thanks for the notes on the plan and the budget.";
const std::string kBeforeTheList = "\n" + kLineTwo + "\n\n";
const std::string kList = "\u2022 first point\n\u2022 second point";
const std::string kLoaded = kBeforeTheList + kList + "\n";

// How far the ghost may sit from the caret the page draws.
constexpr int kPlacementBound = 10;

class RichWebEditorTest : public ::testing::TestWithParam<DebianBrowser> {
protected:
    static void SetUpTestSuite()
    {
        if (auto* session = HeadlessDesktop::shared())
            session->startWindowManager(4);
    }

    static void TearDownTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (!session)
            return;
        for (const auto& [program, started] : browsers) {
            if (started.pid > 0)
                session->end(started.pid, SIGKILL);
        }
        browsers.clear();
        session->stopWindowManager();
        session->activate(session->windowOf(session->editorPid()));
    }

    void SetUp() override
    {
        if (!SessionProcesses::installed(GetParam().program))
            GTEST_SKIP() << GetParam().program << " is not installed";
        auto* session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_TRUE(session->windowManagerRuns()) << "openbox did not start";
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        if (!app->holdsKeys())
            GTEST_SKIP() << "the session's key tap only listens: the suggestion keys would reach the page";
        ASSERT_TRUE(browserStarted());
    }

    void TearDown() override
    {
        if (app && HasFailure()) {
            DesktopApp::printLog();
            app->saveScreenshot(std::string(VELN_SCREENSHOTS) + "/rich-editor-" + GetParam().program + "-failed.png");
        }
    }

    struct Started {
        pid_t pid = -1;
        unsigned long window = 0;
    };
    static inline std::map<std::string, Started> browsers;

    Accessibility& ax() { return *Platform::current().accessibility; }
    AXElement focused() { return ax().copyAttribute(ax().systemWide(), "AXFocusedUIElement").value.asElement(); }
    std::optional<std::string> readLeft()
    {
        const auto& context = app->coordinator().latestContext();
        return context ? std::optional<std::string>(context->leftText) : std::nullopt;
    }

    // The browser of this case, started once for every case, with the page loaded.
    ::testing::AssertionResult browserStarted()
    {
        auto& started = browsers[GetParam().program];
        if (started.window != 0)
            return ::testing::AssertionSuccess();
        if (started.pid > 0)
            return ::testing::AssertionFailure() << GetParam().name << " showed no window before";
        HeadlessDesktop& session = app->session();
        const std::filesystem::path folder =
            std::filesystem::path(session.folder()) / (std::string("rich-") + GetParam().program);
        std::filesystem::create_directories(folder / "profile");
        std::ofstream(folder / "letter.html") << kPage;
        started.pid = session.launch(GetParam().command((folder / "profile").string(), "file://" + (folder / "letter.html").string()),
                                     GetParam().environment);
        if (started.pid <= 0)
            return ::testing::AssertionFailure() << GetParam().name << " does not start";
        started.window = session.windowOf(started.pid, 60s);
        if (started.window == 0)
            return ::testing::AssertionFailure() << GetParam().name << " shows no window";
        return ::testing::AssertionSuccess();
    }

    // The browser in front, its page loaded afresh and the editor focused, read by the application
    // with the caret in the empty first paragraph (`lastParagraph` false) or in the empty last one.
    ::testing::AssertionResult editorReady(bool lastParagraph)
    {
        const Started& started = browsers[GetParam().program];
        if (!app->session().activate(started.window, 15s))
            return ::testing::AssertionFailure() << "the browser's window does not become active";
        const AXElement before = focused();
        app->press(XK_F5);
        auto loaded = [&] {
            const AXElement e = focused();
            return e && e != before && ax().copyAttribute(e, "AXValue").value.asString() == kLoaded;
        };
        // A browser that has just started builds its page's tree on the first questions.
        if (!app->runUntil(loaded, 60s))
            return ::testing::AssertionFailure() << "the reloaded editor reads \""
                                                 << app->focusedText().value_or("<nothing>") << "\"";
        app->pressWith(XK_Control_L, lastParagraph ? XK_End : XK_Home);
        const std::string expected = lastParagraph ? kBeforeTheList + kList + "\n" : "";
        auto reads = [&](const std::string& left) -> ::testing::AssertionResult {
            if (app->runUntil([&] { return readLeft() == left && app->focusedCaret() == utf16(left); }, 10s))
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "the application reads \"" << readLeft().value_or("<nothing>")
                                                 << "\" before the caret, not \"" << left << "\"";
        };
        if (auto read = reads(expected); !read)
            return read;
        // A page just loaded builds its editing on the first key: one typed and taken back, so
        // that what a case times is the application, not the browser's first edit.
        app->type("x");
        if (auto read = reads(expected + "x"); !read)
            return read;
        app->press(XK_BackSpace);
        return reads(expected);
    }

    static std::int64_t utf16(const std::string& text)
    {
        std::int64_t units = 0;
        for (unsigned char c : text)
            units += (c & 0xC0) != 0x80 ? ((c & 0xF8) == 0xF0 ? 2 : 1) : 0;
        return units;
    }

    // Types `typed` and runs the application until it shows a ghost painted for `expectedLeft`;
    // `took`: from the last key sent to the first such ghost.
    ::testing::AssertionResult typeUntilGhost(const std::string& typed, const std::string& expectedLeft,
                                              std::chrono::milliseconds& took)
    {
        auto& overlay = app->coordinator().overlay();
        app->type(typed);
        const auto sent = std::chrono::steady_clock::now();
        const bool shown = app->runUntil([&] {
            return app->overlay().visible && !overlay.currentSuggestion().empty() && overlay.paintedLeftText() == expectedLeft;
        });
        took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no ghost for \"" << expectedLeft << "\": the application read \""
                                             << readLeft().value_or("<nothing>") << "\", the field holds \""
                                             << app->focusedText().value_or("<unreadable>") << "\"";
    }

    // Where the page draws its caret, on the screen from the top left: its view's place on the
    // screen (the web document's frame) plus the caret the page puts in its title.
    struct Caret {
        int x = 0, top = 0, height = 0;
    };
    std::optional<Caret> pageCaret()
    {
        const AXElement page = AXTextReader::enclosingWebArea(focused());
        if (!page)
            return std::nullopt;
        const std::string title = ax().copyAttribute(page, "AXTitle").value.asString().value_or("");
        const auto origin = ax().copyAttribute(page, "AXPosition").value.asPoint();
        Caret c;
        if (!origin || std::sscanf(title.c_str(), "caret %d %d %d", &c.x, &c.top, &c.height) != 3 || c.height <= 0)
            return std::nullopt;
        c.x += static_cast<int>(std::lround(origin->x));
        c.top += static_cast<int>(std::lround(origin->y));
        return c;
    }

    // The ghost's panel starts at the caret's x and ends at its line's bottom.
    ::testing::AssertionResult ghostAtThePagesCaret()
    {
        std::optional<Caret> caret;
        std::optional<DesktopApp::OnScreen> shown;
        auto placed = [&] {
            caret = pageCaret();
            shown = app->onScreen(app->overlay().window);
            return caret && shown && shown->viewable && std::abs(shown->x - caret->x) <= kPlacementBound
                   && std::abs(shown->y + shown->height - (caret->top + caret->height)) <= kPlacementBound;
        };
        // The page retells its caret a moment after it moved.
        if (app->runUntil(placed, 2s))
            return ::testing::AssertionSuccess();
        if (!caret)
            return ::testing::AssertionFailure() << "the page does not tell its caret";
        if (!shown || !shown->viewable)
            return ::testing::AssertionFailure() << "the overlay window is not shown";
        return ::testing::AssertionFailure() << "the ghost's panel is at " << shown->x << "," << shown->y << " "
                                             << shown->width << "x" << shown->height << ", the caret at " << caret->x << ","
                                             << caret->top << " " << caret->height << " high";
    }

    std::string editorTextBecomes(const std::string& expected) { return app->focusedTextBecomes(expected); }

    void screenshot(const std::string& name)
    {
        const std::string picture = std::string(VELN_SCREENSHOTS) + "/rich-editor-" + GetParam().program + "-" + name + ".png";
        std::filesystem::create_directories(VELN_SCREENSHOTS);
        EXPECT_TRUE(app->saveScreenshot(picture)) << picture;
    }

    std::unique_ptr<DesktopApp> app;
};

TEST_P(RichWebEditorTest, TheGhostSitsAtTheCaretOnTheFirstLineAndInALaterParagraph)
{
    // A word left unfinished: the instant layer's ghost comes with the reading, the model's later.
    ASSERT_TRUE(editorReady(false));
    std::chrono::milliseconds took{};
    ASSERT_TRUE(typeUntilGhost("See you tomor", "See you tomor", took));
    RecordProperty("ghost_after_last_key_ms_line1", static_cast<int>(took.count()));
    const auto& context = app->coordinator().latestContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->caretOffset, 13);
    EXPECT_EQ(context->rightText.substr(0, 1 + kLineTwo.size()), "\n" + kLineTwo) << "the text after the caret";
    EXPECT_TRUE(ghostAtThePagesCaret());
    screenshot("line-1");

    // The last paragraph, on the sixth line, after the list.
    app->press(XK_Escape);
    ASSERT_TRUE(app->runUntil([&] { return !app->overlay().visible; }));
    app->pressWith(XK_Control_L, XK_End);
    const std::string before = "See you tomor\n" + kLineTwo + "\n\n" + kList + "\n";
    ASSERT_TRUE(app->runUntil([&] { return readLeft() == before; }, 10s)) << readLeft().value_or("<nothing>");
    ASSERT_TRUE(typeUntilGhost("Best wishes, see you tomor", before + "Best wishes, see you tomor", took));
    RecordProperty("ghost_after_last_key_ms_line6", static_cast<int>(took.count()));
    EXPECT_TRUE(ghostAtThePagesCaret());
    screenshot("line-6");
}

TEST_P(RichWebEditorTest, TabAndRightArrowInsertOnceInTheParagraphWithTheCaret)
{
    // At the end of the list's second item, a line in the middle of the editor.
    ASSERT_TRUE(editorReady(true));
    app->press(XK_Left);
    const std::string before = kBeforeTheList + kList;
    ASSERT_TRUE(app->runUntil([&] { return readLeft() == before; }, 10s)) << readLeft().value_or("<nothing>");
    std::chrono::milliseconds took{};
    ASSERT_TRUE(typeUntilGhost(", it was a", before + ", it was a", took));
    ASSERT_TRUE(app->runUntil([&] { return app->coordinator().overlay().currentSuggestion() == DesktopApp::kContinuation; }))
        << "the ghost shows \"" << app->coordinator().overlay().currentSuggestion() << "\"";
    EXPECT_TRUE(ghostAtThePagesCaret());

    app->press(XK_Tab);
    const std::string afterTab = before + ", it was a great \n";
    EXPECT_EQ(editorTextBecomes(afterTab), afterTab);
    for (const std::string& line : DebugLog::shared().lines())
        EXPECT_EQ(line.find("since paint"), std::string::npos) << line;

    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    }));
    app->press(XK_Right);
    const std::string afterRight = before + ", it was a great meeting next week!\n";
    EXPECT_EQ(editorTextBecomes(afterRight), afterRight);
    // The browser tells the caret's move a moment after the text's change.
    const auto caret = utf16(before + ", it was a great meeting next week!");
    EXPECT_TRUE(app->runUntil([&] { return app->focusedCaret() == caret; })) << "the caret is at " << app->focusedCaret().value_or(-1);
}

TEST_P(RichWebEditorTest, TypingAtAPersonsPaceWithReturnsLandsExactly)
{
    ASSERT_TRUE(editorReady(true));
    // About sixty characters, a key every 40 to 80 ms, ghosts coming and going as they are typed.
    const std::string typed = "See you at the harbour\nThanks for the notes\nBest wishes, Sam";
    std::mt19937 pace(36);
    std::uniform_int_distribution<int> gap(40, 80);
    const int presents = app->overlay().presents;
    for (const char c : typed) {
        if (c == '\n')
            app->press(XK_Return);
        else
            app->type(std::string(1, c));
        // The person's pace itself, not a wait for anything: the application runs meanwhile.
        app->runUntil([] { return false; }, std::chrono::milliseconds(gap(pace)));
    }
    const std::string expected = kBeforeTheList + kList + "\n" + typed;
    EXPECT_EQ(editorTextBecomes(expected), expected);
    EXPECT_GT(app->overlay().presents, presents) << "no ghost showed while the keys came";
}

TEST_P(RichWebEditorTest, ReturnWithAGhostShowingEndsItsLine)
{
    ASSERT_TRUE(editorReady(true));
    const std::string line = kBeforeTheList + kList + "\nSee you tomor";
    std::chrono::milliseconds took{};
    ASSERT_TRUE(typeUntilGhost("See you tomor", line, took));
    auto& overlay = app->coordinator().overlay();
    const std::string old = overlay.currentSuggestion();

    const int keys = app->tapKeyDowns();
    app->press(XK_Return);
    const auto pressed = std::chrono::steady_clock::now();
    // The ghost of the old line goes, and the break lands once, at the caret.
    EXPECT_TRUE(app->runUntil([&] { return app->tapKeyDowns() > keys && overlay.paintedLeftText() != line; }));
    const auto gone = std::chrono::steady_clock::now() - pressed;
    RecordProperty("old_ghost_gone_after_return_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(gone).count()));
    EXPECT_EQ(editorTextBecomes(line + "\n"), line + "\n");
    EXPECT_TRUE(app->runUntil([&] { return readLeft() == line + "\n"; })) << readLeft().value_or("<nothing>");
    // Whatever shows next is predicted from the new line and drawn there.
    if (app->runUntil([&] { return app->overlay().visible && !overlay.currentSuggestion().empty(); }, 5s)) {
        EXPECT_EQ(overlay.paintedLeftText(), line + "\n") << "the ghost \"" << overlay.currentSuggestion()
                                                           << "\" was painted for the old line";
        // The old ghost finished the line's last word: the new line has no word to finish.
        if (!old.empty() && !std::isspace(static_cast<unsigned char>(old.front()))) {
            EXPECT_NE(overlay.currentSuggestion(), old) << "the old line's ghost stays acceptable on the new line";
        }
        EXPECT_TRUE(ghostAtThePagesCaret());
    }
}

INSTANTIATE_TEST_SUITE_P(DebianBrowsers, RichWebEditorTest, ::testing::ValuesIn(debianBrowsers()),
                         [](const ::testing::TestParamInfo<DebianBrowser>& param) { return std::string(param.param.testName); });

} // namespace
} // namespace veln::test
