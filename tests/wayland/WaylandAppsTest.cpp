// The whole application in the Wayland session with the deterministic test model, typing into
// applications on Weston through their toolkits' IBus modules: the tests' GTK 4 editor (a GTK 4
// text view) and Firefox ESR (its Wayland backend, a fresh profile, a local page). Per application,
// started once: the suggestion is the field's preedit drawn in the ghost's grey and never its text,
// Tab takes one word once, Right arrow the rest, Esc clears it, Return ends the ghost's line and
// lands, a note typed at a person's pace lands exactly, and a password input gets nothing.
#include "base/DebugLog.h"
#include "coordinator/AppCoordinator.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "platform/ibus/IBusInputMethod.h"
#include "prediction/NgramModel.h"
#include "support/FirefoxNotesPage.h"
#include "support/LineBreakRoad.h"
#include "support/SessionProcesses.h"
#include "wayland/SessionUnderTest.h"
#include "wayland/WaylandApp.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// What the deterministic model continues every prompt with.
constexpr const char* kContinuation = " great meeting next week!";

enum class App { gtk4, firefox };

struct AppCase {
    App app;
    const char* name;
    // Where its password input is reached from its text field with Tab; none when it has none.
    bool passwordAfterTab;
};

const AppCase kApps[] = {
    {App::gtk4, "Gtk4TextView", false},
    {App::firefox, "FirefoxEsr", true},
};

class WaylandAppsTest : public ::testing::TestWithParam<AppCase> {
protected:
    void SetUp() override
    {
        const AppCase& c = GetParam();
#ifndef VELN_TEST_EDITOR_GTK4
        if (c.app == App::gtk4)
            GTEST_SKIP() << "the GTK 4 editor was not built";
#endif
        if (c.app == App::firefox && !SessionProcesses::installed("firefox-esr"))
            GTEST_SKIP() << "firefox-esr is not installed";
        auto& session = sessionUnderTest();
        if (!session.weston->westonMissing().empty())
            GTEST_SKIP() << session.weston->westonMissing();
        ASSERT_EQ(session.weston->failure(), "");
        m_session = session.weston.get();
        std::string failure;
        m_app = WaylandApp::launch(*m_session, failure);
        ASSERT_TRUE(m_app) << failure;
        ASSERT_NO_FATAL_FAILURE(startApplication());
    }

    void TearDown() override
    {
        if (m_app && HasFailure()) {
            for (const std::string& line : DebugLog::shared().lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
            m_session->saveScreenshot(VELN_SCREENSHOTS "/wayland-" + std::string(GetParam().name) + "-failed.png");
        }
        stopApplication();
        m_app.reset();
    }

    void stopApplication()
    {
        if (m_pid > 0)
            m_session->end(m_pid);
        m_pid = -1;
        if (m_editorIn >= 0)
            ::close(m_editorIn);
        if (m_editorOut >= 0)
            ::close(m_editorOut);
        m_editorIn = m_editorOut = -1;
        m_editorBuffer.clear();
    }

    bool frontIsTheApplication()
    {
        const auto front = m_app->platform().workspace->frontmostApplication();
        return front && front->pid == m_pid;
    }

    void startApplication()
    {
        const AppCase& c = GetParam();
        // Weston now and then hands the keyboard back to the window that had it before (the
        // session's gedit) about a second after a new window came up, with nothing typed: seen with
        // the GTK 4 editor at loads of 40 and more. The cases need their application in front, so
        // it is started once more when the compositor took the focus away.
        for (int attempt = 1;; ++attempt) {
            ASSERT_NO_FATAL_FAILURE(launchApplication());
            const bool left = m_app->runUntil([&] { return !frontIsTheApplication(); }, 1500ms);
            if (!left)
                break;
            ASSERT_LT(attempt, 2) << "the compositor took the focus from " << c.name
                                  << " again: " << m_app->windowsOnTheBus();
            std::fprintf(stderr, "the compositor took the focus from %s: %s; started again\n", c.name,
                         m_app->windowsOnTheBus().c_str());
            stopApplication();
        }
        if (c.app == App::firefox) {
            // A page that has just loaded may still drop a key: typed until the text area has it.
            for (int attempt = 0; attempt < 5 && appText() != "x"; ++attempt) {
                typeKeys("x");
                m_app->runUntil([&] { return appText() == "x"; }, 3s);
            }
            ASSERT_EQ(appText(), "x") << "the text area takes no keys";
            m_session->press(XK_BackSpace);
            ASSERT_EQ(appTextBecomes(""), "");
        }
    }

    void launchApplication()
    {
        const AppCase& c = GetParam();
        const std::string home = m_session->folder() + "/home-" + c.name;
        std::filesystem::create_directories(home);
        const std::vector<std::string> env{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                           "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache"};
        switch (c.app) {
        case App::gtk4: {
#ifdef VELN_TEST_EDITOR_GTK4
            int toEditor[2];
            int fromEditor[2];
            ASSERT_EQ(::pipe2(toEditor, O_CLOEXEC), 0);
            ASSERT_EQ(::pipe2(fromEditor, O_CLOEXEC), 0);
            auto editorEnv = env;
            // IBus 1.5.27's GTK 4 module answers keys out of order when they come faster than the
            // daemon answers (typed text comes out reversed); its synchronous mode keeps the order.
            editorEnv.insert(editorEnv.end(), {"IBUS_ENABLE_SYNC_MODE=1", "GSK_RENDERER=cairo"});
            m_pid = m_session->launch({VELN_TEST_EDITOR_GTK4}, editorEnv, toEditor[0], fromEditor[1]);
            ::close(toEditor[0]);
            ::close(fromEditor[1]);
            m_editorIn = toEditor[1];
            m_editorOut = fromEditor[0];
            ASSERT_GT(m_pid, 0);
            ASSERT_EQ(SessionProcesses::readLine(m_editorOut, m_editorBuffer, 30s), "ready")
                << "the GTK 4 editor did not come up focused on the compositor";
#endif
            break;
        }
        case App::firefox: {
            auto browserEnv = env;
            browserEnv.insert(browserEnv.end(),
                              {"MOZ_ENABLE_WAYLAND=1", "MOZ_CRASHREPORTER_DISABLE=1", "GNOME_ACCESSIBILITY=1"});
            m_pid = m_session->launch(firefoxNotesPage(home), browserEnv);
            ASSERT_GT(m_pid, 0);
            break;
        }
        }
        ASSERT_TRUE(m_app->runUntil([&] { return frontIsTheApplication() && appText().empty(); }, 60s))
            << c.name << "'s empty field never came to the front on the accessibility bus: " << m_app->windowsOnTheBus();
    }

    // The application's own text: its editor's answer, or the focused field on the accessibility bus.
    std::string appText()
    {
        if (m_editorIn < 0)
            return m_app->focusedText();
        const std::string line = "text\n";
        if (::write(m_editorIn, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "<unanswered>";
        const auto answer = SessionProcesses::readLine(m_editorOut, m_editorBuffer, 5s).value_or("");
        if (!answer.starts_with("text "))
            return "<" + answer + ">";
        // Its line breaks travel as a backslash and n.
        std::string text = answer.substr(5);
        for (auto at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
            text.replace(at, 2, "\n");
        return text;
    }

    std::string appTextBecomes(const std::string& expected)
    {
        std::string text;
        m_app->runUntil(
            [&] {
                text = appText();
                return text == expected;
            },
            10s);
        return text;
    }

    // Firefox's IBus module, in its default asynchronous mode, loses keys that reach it in one burst:
    // keys go there at a fast typist's pace.
    void typeKeys(const std::string& typed)
    {
        if (GetParam().app != App::firefox) {
            m_session->type(typed);
            return;
        }
        for (const char c : typed) {
            m_session->type(std::string(1, c));
            m_app->runUntil([] { return false; }, 20ms);
        }
    }

    ::testing::AssertionResult typeUntilGhost(const std::string& typed, const std::string& expectedLeft, bool whole)
    {
        typeKeys(typed);
        const bool shown = m_app->runUntil(
            [&] {
                const auto& context = m_app->coordinator().latestContext();
                return context && context->leftText == expectedLeft &&
                       (whole ? m_app->suggestion() == kContinuation : !m_app->suggestion().empty());
            },
            20s);
        if (shown)
            return ::testing::AssertionSuccess();
        const auto& context = m_app->coordinator().latestContext();
        return ::testing::AssertionFailure() << "no suggestion for \"" << expectedLeft << "\": the application read \""
                                             << (context ? context->leftText : std::string("<nothing>"))
                                             << "\", the field holds \"" << appText() << "\", suggested \""
                                             << m_app->suggestion() << "\"; " << m_app->windowsOnTheBus();
    }

    LineBreakRoad road()
    {
        return LineBreakRoad{m_app->coordinator(), [this](char c) { m_session->type(std::string(1, c)); },
                             [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                                 return m_app->runUntil(done, timeout);
                             },
                             [this] { return appText(); }};
    }

    // Pixels in the ghost's grey, give or take one step: Firefox draws thin letters with few pixels
    // of the exact colour.
    int grey() { return m_session->pixelsOfColour(ibus::IBusInputMethod::ghostColour, 1); }

    // The toolkit draws the preedit in the engine's grey: the cores of its letters are that colour.
    // `least`: how many more such pixels than `greyBefore` the suggestion draws (a single word fewer).
    ::testing::AssertionResult ghostDrawn(int greyBefore, int least = 20)
    {
        int now = 0;
        if (m_app->runUntil([&] { return (now = grey()) >= greyBefore + least; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << now << " grey pixels, " << greyBefore << " without the ghost";
    }

    WestonSession* m_session = nullptr;
    std::unique_ptr<WaylandApp> m_app;
    pid_t m_pid = -1;
    int m_editorIn = -1;
    int m_editorOut = -1;
    std::string m_editorBuffer;
};

TEST_P(WaylandAppsTest, TheSuggestionIsGreyPreeditAndItsKeysWork)
{
    const AppCase& c = GetParam();
    const int greyBefore = grey();

    ASSERT_TRUE(typeUntilGhost("It was a", "It was a", true));
    EXPECT_TRUE(ghostDrawn(greyBefore)) << "no grey ghost drawn in " << c.name;
    m_session->saveScreenshot(VELN_SCREENSHOTS "/wayland-" + std::string(c.name) + "-ghost.png");
    EXPECT_FALSE(m_app->pageShowsAGhost()) << "the ghost belongs in the field's preedit, not in the page";
    EXPECT_EQ(appText(), "It was a") << "the ghost is preedit, never the field's text";

    // Tab takes the next word, once.
    m_session->press(XK_Tab);
    EXPECT_EQ(appTextBecomes("It was a great "), "It was a great ");
    ASSERT_TRUE(m_app->runUntil([&] { return m_app->suggestion() == "meeting next week!"; }))
        << "the suggestion goes on with \"" << m_app->suggestion() << "\"";

    // Right arrow takes the rest.
    m_session->press(XK_Right);
    EXPECT_EQ(appTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");

    // Esc clears a suggestion and leaves the text alone.
    ASSERT_TRUE(typeUntilGhost(" So", "It was a great meeting next week! So", false));
    EXPECT_TRUE(ghostDrawn(greyBefore, 5)) << "\"" << m_app->suggestion() << "\" is not drawn";
    m_session->press(XK_Escape);
    EXPECT_TRUE(m_app->runUntil([&] { return m_app->suggestion().empty(); }));
    EXPECT_TRUE(m_app->runUntil([&] { return grey() < greyBefore + 10; })) << "the ghost stays drawn";
    EXPECT_EQ(appText(), "It was a great meeting next week! So");

    // With no suggestion, the keys are the application's again.
    typeKeys(" x");
    EXPECT_EQ(appTextBecomes("It was a great meeting next week! So x"), "It was a great meeting next week! So x");

    // Return while the ghost shows is the application's line break (Firefox took it for its
    // composition once), and ends the ghost's line.
    const std::string firstLine = "It was a great meeting next week! So x and";
    ASSERT_TRUE(typeUntilGhost(" and", firstLine, false));
    ASSERT_TRUE(road().returnEndsTheGhost(firstLine));
    // A note with line breaks, typed at a person's pace while ghosts come and go.
    EXPECT_TRUE(road().typedAtAPersonsPaceLands(firstLine + "\n", kNoteWithReturns));

    if (!c.passwordAfterTab)
        return;
    // The password input follows the text area: Tab goes there while no ghost shows.
    if (m_app->runUntil([&] { return !m_app->suggestion().empty(); }, 500ms))
        m_session->press(XK_Escape);
    ASSERT_TRUE(m_app->runUntil([&] { return m_app->suggestion().empty(); }));
    m_session->press(XK_Tab);
    ASSERT_TRUE(m_app->runUntil([&] { return m_app->focusedIsSecure(); })) << "the password input took no focus";
    const int greyInPassword = grey();
    const std::string secret = "quixotic zebra ";
    typeKeys(secret);
    // Time for every reading and request the keys would start: none shows a suggestion.
    EXPECT_FALSE(m_app->runUntil([&] { return !m_app->suggestion().empty(); }, 1s))
        << "a suggestion in a password input: \"" << m_app->suggestion() << "\"";
    EXPECT_LE(grey(), greyInPassword + 10) << "a ghost drawn in a password input";
    NgramModel::saveSharedIfDirty();
    for (const std::string word : {"quixotic", "zebra"}) {
        for (const std::string& line : DebugLog::shared().lines())
            EXPECT_EQ(line.find(word), std::string::npos) << line;
        for (const auto& [context, next] : NgramModel::shared().grams()) {
            EXPECT_EQ(context.find(word), std::string::npos) << context;
            EXPECT_FALSE(next.contains(word)) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WaylandApplications, WaylandAppsTest, ::testing::ValuesIn(kApps),
                         [](const ::testing::TestParamInfo<AppCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace veln::test
