// The whole application on a desktop with a window manager (openbox, four desktops), a terminal
// and Debian's browser: the suggestion keys work in the browser's text area and the GTK editor,
// the browser's password input keeps its secret, and the ghost ends before a key can reach a
// window that is no longer in front (another window active, the application killed, another
// desktop shown); the key then reaches the window in front unchanged.
#include "x11/e2e/DesktopApp.h"

#include "base/DebugLog.h"
#include "coordinator/AppCoordinator.h"
#include "capture/FocusMonitor.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "prediction/NgramModel.h"
#include "support/FirefoxProfile.h"
#include "x11/HeadlessDesktop.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// How soon a ghost must be gone once what is in front changed.
constexpr auto kHideBound = 500ms;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The files under `folder` that hold `text`.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& text)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && readFile(it->path()).find(text) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

class FrontWindowRoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (!session || !session->startWindowManager(4))
            return;
        // The browser: a fresh profile, a local page, nothing from the network, accessibility on.
        const std::string folder = session->folder() + "/browser";
        std::filesystem::create_directories(folder + "/profile");
        std::ofstream(folder + "/page.html")
            << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notes</title></head><body>"
               "<textarea id=\"notes\" rows=\"6\" cols=\"60\" autocomplete=\"off\" autofocus></textarea><br>"
               "<input id=\"secret\" type=\"password\" autocomplete=\"off\">"
               // The page tells where it draws the caret of a one-line text: the title becomes
               // "caret X Y H" in screen pixels from the top left.
               "<script>const notes = document.getElementById('notes');"
               "const pen = document.createElement('canvas').getContext('2d');"
               "document.addEventListener('selectionchange', () => {"
               " if (document.activeElement !== notes || notes.value.includes('\\n')) return;"
               " const s = getComputedStyle(notes); pen.font = s.font;"
               " const box = notes.getBoundingClientRect();"
               " const size = parseFloat(s.fontSize);"
               " const x = window.mozInnerScreenX + box.left + parseFloat(s.borderLeftWidth) + parseFloat(s.paddingLeft)"
               "  + pen.measureText(notes.value.slice(0, notes.selectionStart)).width;"
               " const y = window.mozInnerScreenY + box.top + parseFloat(s.borderTopWidth) + parseFloat(s.paddingTop);"
               " document.title = 'caret ' + Math.round(x) + ' ' + Math.round(y) + ' ' + Math.round(size * 1.2);"
               "});</script></body></html>\n";
        writeFirefoxProfile(folder + "/profile");
        browser = session->launch({"firefox-esr", "--no-remote", "--profile", folder + "/profile",
                                   "file://" + folder + "/page.html"},
                                  {"HOME=" + folder, "GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1"});
        browserWindow = browser > 0 ? session->windowOf(browser, 60s) : 0;
    }

    static void TearDownTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (!session)
            return;
        if (browser > 0)
            session->end(browser, SIGKILL);
        browser = 0;
        browserWindow = 0;
        session->switchDesktop(0);
        session->stopWindowManager();
        session->activate(session->windowOf(session->editorPid()));
    }

    void SetUp() override
    {
        auto* session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_TRUE(session->windowManagerRuns()) << "openbox did not start";
        ASSERT_TRUE(session->switchDesktop(0));
        editorWindow = session->windowOf(session->editorPid());
        ASSERT_NE(editorWindow, 0u);
        ASSERT_TRUE(session->activate(editorWindow));
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        ASSERT_TRUE(session->activate(editorWindow));
    }

    void TearDown() override
    {
        if (!app)
            return;
        // What the application said, for a case that failed.
        if (HasFailure())
            DesktopApp::printLog();
        for (pid_t pid : launched)
            app->session().end(pid);
    }

    HeadlessDesktop& session() { return app->session(); }

    // The browser may draw the ghost as a pill: only the suggestion is the model's continuation.
    ::testing::AssertionResult typeUntilGhost(const std::string& typed, const std::string& expectedLeft)
    {
        auto shown = app->typeUntilGhost(typed, expectedLeft, {.suggestion = true, .overlayText = false});
        if (!shown)
            shown << " observed " << app->coordinator().monitor().observedPID().value_or(0) << " browser " << browser
                  << "; the active window is " << session().activeWindow() << " (the editor's " << editorWindow
                  << ", the terminal's " << terminalWindow << ")"
                  << (terminalInput.empty() ? std::string() : ", the terminal got \"" + readFile(terminalInput) + "\"");
        return shown;
    }

    std::string focusedTextBecomes(const std::string& expected, std::chrono::milliseconds timeout = 10s)
    {
        return app->focusedTextBecomes(expected, timeout);
    }

    // The browser in front with its text area focused and empty (the page loaded again, and what
    // the browser may have kept of the field taken away).
    ::testing::AssertionResult browserReady()
    {
        if (browserWindow == 0)
            return ::testing::AssertionFailure() << "the browser shows no window";
        if (!session().activate(browserWindow, 15s))
            return ::testing::AssertionFailure() << "the browser's window does not become active";
        auto& ax = *Platform::current().accessibility;
        auto focused = [&] { return ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement(); };
        auto emptyTextArea = [&] {
            const AXElement e = focused();
            return e && ax.copyAttribute(e, "AXRole").value.asString() == "AXTextArea" && app->focusedText() == ""
                   && app->focusedCaret() == 0;
        };
        if (!app->runUntil(emptyTextArea, 2s)) {
            if (auto reloaded = reloadBrowserPage(); !reloaded)
                return reloaded;
        }
        // A browser that has just started builds its accessible page on the first questions: a key
        // typed and taken back shows that the application reads what is typed there.
        auto notRead = [&](const char* typed) {
            return ::testing::AssertionFailure()
                   << "after " << typed << " the application reads \"" << readText().value_or("<nothing>")
                   << "\" from the browser's text area, which holds \"" << app->focusedText().value_or("<unreadable>")
                   << "\"";
        };
        // A page that has just loaded may still drop a key: typed again until the field has it.
        for (int attempt = 0; attempt < 3 && app->focusedText() != "x"; ++attempt) {
            app->type("x");
            app->runUntil([&] { return app->focusedText() == "x"; }, 2s);
        }
        if (!app->runUntil([&] { return readText() == "x"; }, 10s))
            return notRead("x");
        app->press(XK_BackSpace);
        if (!app->runUntil([&] { return readText() == ""; }, 10s))
            return notRead("BackSpace");
        return ::testing::AssertionSuccess();
    }

    std::optional<std::string> readText()
    {
        const auto& context = app->coordinator().latestContext();
        return context ? std::optional<std::string>(context->leftText) : std::nullopt;
    }

    ::testing::AssertionResult reloadBrowserPage()
    {
        auto& ax = *Platform::current().accessibility;
        auto focused = [&] { return ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement(); };
        // The page's new text area, not the one of the page before the reload.
        const AXElement before = focused();
        app->press(XK_F5);
        auto inTextArea = [&] {
            const AXElement e = focused();
            return e && e != before && ax.copyAttribute(e, "AXRole").value.asString() == "AXTextArea";
        };
        if (!app->runUntil(inTextArea, 30s))
            return ::testing::AssertionFailure() << "the browser's text area does not get the focus";
        app->press(XK_End);
        const auto text = app->focusedText().value_or("");
        for (std::size_t i = 0; i < text.size(); ++i)
            app->press(XK_BackSpace);
        if (!app->runUntil([&] { return app->focusedText() == "" && app->focusedCaret() == 0; }, 10s))
            return ::testing::AssertionFailure() << "the browser's text area is not empty";
        return ::testing::AssertionSuccess();
    }

    // A terminal whose input goes, byte by byte, into a file of the session.
    void startTerminal()
    {
        terminalInput = session().folder() + "/terminal-input-" + std::to_string(launched.size());
        const pid_t pid = session().launch(
            {"xterm", "-geometry", "60x10+500+400", "-e", "sh", "-c", "stty raw -echo; exec dd bs=1 of=" + terminalInput + " 2>/dev/null"});
        ASSERT_GT(pid, 0);
        launched.push_back(pid);
        terminalWindow = session().windowOf(pid);
        ASSERT_NE(terminalWindow, 0u) << "xterm shows no window";
        // The window manager gives a new window the focus some time after it is shown: once the
        // terminal is in front, no late focus of it can undo a later activation of another window.
        ASSERT_TRUE(session().activate(terminalWindow)) << "the terminal does not become active";
    }

    std::string terminalGotBecomes(const std::string& expected)
    {
        std::string got;
        app->runUntil(
            [&] {
                got = readFile(terminalInput);
                return got == expected;
            },
            5s);
        return got;
    }

    // The ghost goes within the bound after the change (measured from its start).
    ::testing::AssertionResult ghostGoneSoonAfter(const std::function<void()>& change)
    {
        change();
        const auto started = std::chrono::steady_clock::now();
        const bool gone = app->runUntil(
            [&] { return !app->overlay().visible && app->coordinator().overlay().currentSuggestion().empty(); }, 5s);
        const auto took = std::chrono::steady_clock::now() - started;
        if (!gone)
            return ::testing::AssertionFailure() << "the ghost stays up";
        if (took > kHideBound)
            return ::testing::AssertionFailure()
                   << "the ghost went only after " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                   << " ms";
        return ::testing::AssertionSuccess();
    }

    static inline pid_t browser = 0;
    static inline unsigned long browserWindow = 0;
    unsigned long editorWindow = 0;
    std::unique_ptr<DesktopApp> app;
    std::vector<pid_t> launched;
    std::string terminalInput;
    unsigned long terminalWindow = 0;
};

TEST_F(FrontWindowRoadTest, TabAndRightArrowInsertInTheBrowsersTextArea)
{
    ASSERT_TRUE(browserReady());
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));
    app->press(XK_Tab);
    EXPECT_EQ(focusedTextBecomes("It was a great "), "It was a great ");
    for (const std::string& line : DebugLog::shared().lines())
        EXPECT_EQ(line.find("since paint"), std::string::npos) << line;

    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    }));
    app->press(XK_Right);
    EXPECT_EQ(focusedTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");
}

TEST_F(FrontWindowRoadTest, TheGhostInTheBrowsersTextAreaSitsAtItsCaret)
{
    ASSERT_TRUE(browserReady());
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));
    // Where the page itself draws the caret, from its title.
    int x = 0, y = 0, height = 0;
    auto& ax = *Platform::current().accessibility;
    const bool told = app->runUntil([&] {
        const AXElement window = ax.copyAttribute(ax.application(browser), "AXFocusedWindow").value.asElement();
        const std::string title = ax.copyAttribute(window, "AXTitle").value.asString().value_or("");
        return std::sscanf(title.c_str(), "caret %d %d %d", &x, &y, &height) == 3 && height > 0;
    });
    ASSERT_TRUE(told) << "the page does not tell its caret";
    const auto shown = app->onScreen(app->overlay().window);
    ASSERT_TRUE(shown && shown->viewable) << "the overlay window is not shown";
    const int lineMiddle = y + height / 2;
    EXPECT_TRUE(std::abs(shown->x - x) <= 40 && shown->y <= lineMiddle + 40 && shown->y + shown->height >= lineMiddle - 40)
        << "the overlay is at " << shown->x << "," << shown->y << " " << shown->width << "x" << shown->height
        << ", the caret at " << x << "," << y << " " << height << " high";

    // The text area is left empty for the cases after this one.
    app->press(XK_Escape);
    for (int i = 0; i < 8; ++i)
        app->press(XK_BackSpace);
    EXPECT_EQ(focusedTextBecomes(""), "");
}

TEST_F(FrontWindowRoadTest, TabAndRightArrowInsertInTheEditorUnderTheWindowManager)
{
    ASSERT_EQ(session().editor("focus text"), "ok");
    ASSERT_EQ(session().editor("set "), "ok");
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));
    app->press(XK_Tab);
    EXPECT_EQ(focusedTextBecomes("It was a great "), "It was a great ");
    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    }));
    app->press(XK_Right);
    EXPECT_EQ(focusedTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");
    EXPECT_EQ(session().editor("text"), "text It was a great meeting next week!");
}

TEST_F(FrontWindowRoadTest, TheBrowsersPasswordInputNeverShowsAGhostNorKeepsItsText)
{
    ASSERT_TRUE(browserReady());
    // Without a ghost Tab is the page's: it moves on to the password input.
    if (app->runUntil([&] { return app->overlay().visible; }, 500ms)) {
        app->press(XK_Escape);
        ASSERT_TRUE(app->runUntil([&] { return !app->overlay().visible; }));
    }
    app->press(XK_Tab);
    ASSERT_TRUE(app->runUntil([&] { return app->focusedText() && app->focusedCaret() == 0; }, 10s));
    // Counted from here: on a busy machine the text area's ghost for the key typed and taken back
    // to ready the page can come up before its BackSpace.
    const int presents = app->overlay().presents;
    const std::string secret = "quixotic zebra ";
    app->type(secret);
    ASSERT_TRUE(app->runUntil([&] { return app->focusedCaret() == static_cast<std::int64_t>(secret.size()); }, 10s));
    // Time for every reading and request the keys would start.
    app->runUntil([] { return false; }, 500ms);
    EXPECT_EQ(app->overlay().presents, presents);
    EXPECT_TRUE(app->coordinator().overlay().currentSuggestion().empty());

    NgramModel::saveSharedIfDirty();
    for (const std::string word : {"quixotic", "zebra"}) {
        EXPECT_EQ(filesHolding(app->dataFolder(), word), std::vector<std::string>{}) << word;
        for (const std::string& line : DebugLog::shared().lines())
            EXPECT_EQ(line.find(word), std::string::npos) << line;
        for (const auto& [context, next] : NgramModel::shared().grams()) {
            EXPECT_EQ(context.find(word), std::string::npos) << context;
            EXPECT_FALSE(next.contains(word)) << context;
        }
    }
}

TEST_F(FrontWindowRoadTest, AnotherWindowInFrontEndsTheGhostAndTabReachesIt)
{
    startTerminal();
    ASSERT_TRUE(session().activate(editorWindow));
    ASSERT_EQ(session().editor("focus text"), "ok");
    ASSERT_EQ(session().editor("set "), "ok");
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));

    EXPECT_TRUE(ghostGoneSoonAfter([&] { ASSERT_TRUE(session().activate(terminalWindow)); }));
    app->press(XK_Tab);
    EXPECT_EQ(terminalGotBecomes("\t"), "\t");
    EXPECT_EQ(session().editor("text"), "text It was a") << "nothing went into the editor behind";
}

TEST_F(FrontWindowRoadTest, TheApplicationKilledEndsTheGhostAndTabReachesTheWindowInFront)
{
    startTerminal();
    // A second editor of its own, in front over the terminal.
    // Its commands come from a pipe that stays open, as it ends with its input.
    const std::string commands = session().folder() + "/doomed-editor";
    ASSERT_EQ(::mkfifo(commands.c_str(), 0600), 0);
    const pid_t doomed = session().launch({"sh", "-c", "exec \"$0\" <> \"$1\"", VELN_TEST_EDITOR, commands});
    ASSERT_GT(doomed, 0);
    launched.push_back(doomed);
    const unsigned long doomedWindow = session().windowOf(doomed);
    ASSERT_NE(doomedWindow, 0u);
    ASSERT_TRUE(session().activate(doomedWindow));
    ASSERT_TRUE(app->runUntil([&] { return app->focusedText() == ""; }, 10s));
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));

    EXPECT_TRUE(ghostGoneSoonAfter([&] { ASSERT_TRUE(session().end(doomed)); }));
    ASSERT_TRUE(session().activate(terminalWindow));
    app->press(XK_Tab);
    EXPECT_EQ(terminalGotBecomes("\t"), "\t");
}

TEST_F(FrontWindowRoadTest, TheFieldGoneEndsTheGhostAndTabReachesItsWindow)
{
    ASSERT_EQ(session().editor("focus text"), "ok");
    ASSERT_EQ(session().editor("set "), "ok");
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));
    session().editor("keys");

    // The window stays in front; the text view the ghost belongs to is destroyed.
    EXPECT_TRUE(ghostGoneSoonAfter([&] { ASSERT_EQ(session().editor("renew-text"), "ok"); }));
    app->press(XK_Tab);
    std::string keys;
    app->runUntil(
        [&] {
            keys += session().editor("keys").value_or("keys").substr(4);
            return keys.find("Tab") != std::string::npos;
        },
        5s);
    EXPECT_NE(keys.find("Tab"), std::string::npos) << "the key was held back from the window";
    ASSERT_EQ(session().editor("focus text"), "ok");
    EXPECT_EQ(session().editor("text"), "text ") << "nothing went into the new field";
}

TEST_F(FrontWindowRoadTest, ADesktopSwitchEndsTheGhostAndTabLeavesTheHiddenWindowAlone)
{
    ASSERT_EQ(session().editor("focus text"), "ok");
    ASSERT_EQ(session().editor("set "), "ok");
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));

    EXPECT_TRUE(ghostGoneSoonAfter([&] { ASSERT_TRUE(session().switchDesktop(1)); }));
    // A terminal on the desktop now shown takes the key.
    startTerminal();
    ASSERT_TRUE(session().activate(terminalWindow));
    app->press(XK_Tab);
    EXPECT_EQ(terminalGotBecomes("\t"), "\t");
    EXPECT_EQ(session().editor("text"), "text It was a");
    // Back on its desktop the same text does not bring the ghost back by itself.
    ASSERT_TRUE(session().switchDesktop(0));
    ASSERT_TRUE(session().activate(editorWindow));
    app->runUntil([] { return false; }, 300ms);
    EXPECT_TRUE(app->coordinator().overlay().currentSuggestion().empty());
}

} // namespace
} // namespace veln::test
