// The whole application in a Wayland session with the deterministic test model: gedit runs on
// Weston and types through IBus, veln serves the engine there and reads it on the accessibility
// bus. Keys typed with XTest into Weston's window; the ghost is the field's preedit, Tab puts the
// word in once, Return ends the ghost's line and lands, and a note typed at a person's pace lands.
#include "coordinator/AppCoordinator.h"
#include "platform/Workspace.h"
#include "platform/Platform.h"
#include "platform/ibus/IBusInputMethod.h"
#include "support/LineBreakRoad.h"
#include "wayland/SessionUnderTest.h"
#include "wayland/WaylandApp.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace veln::test {
namespace {

// What the deterministic model continues every prompt with.
constexpr const char* kContinuation = " great meeting next week!";

class WaylandGhostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& session = sessionUnderTest();
        if (!session.weston->westonMissing().empty())
            GTEST_SKIP() << session.weston->westonMissing();
        ASSERT_EQ(session.weston->failure(), "");
        m_session = session.weston.get();
        std::string failure;
        m_app = WaylandApp::launch(*m_session, failure);
        ASSERT_TRUE(m_app) << failure;
    }

    void TearDown() override { m_app.reset(); }

    // In the application whose process is `pid`, once its empty text field is in front: the ghost
    // for what is typed is drawn as the field's grey preedit, never as its text nor in the page,
    // and Tab puts the first word in once.
    void expectTheGhostAndTab(pid_t pid, const std::string& name)
    {
        ASSERT_TRUE(m_app->runUntil(
            [&] {
                const auto front = m_app->platform().workspace->frontmostApplication();
                return front && front->pid == pid && m_app->focusedText().empty();
            },
            std::chrono::seconds(60)))
            << name << "'s empty field never came to the front on the accessibility bus";

        const int greyBefore = m_session->pixelsOfColour(ibus::IBusInputMethod::ghostColour);
        m_session->type("It was a");
        const bool shown = m_app->runUntil(
            [&] {
                const auto& context = m_app->coordinator().latestContext();
                return context && context->leftText == "It was a" && m_app->suggestion() == kContinuation;
            },
            std::chrono::seconds(30));
        const auto& context = m_app->coordinator().latestContext();
        ASSERT_TRUE(shown) << "no ghost: the application read \"" << (context ? context->leftText : "<nothing>")
                           << "\", " << name << " has \"" << m_app->focusedText() << "\", the suggestion is \""
                           << m_app->suggestion() << "\"";
        EXPECT_FALSE(m_app->pageShowsAGhost()) << "the ghost belongs in the field's preedit, not in the page";
        // The toolkit draws the preedit in the engine's grey: the cores of its letters are that colour.
        int grey = 0;
        m_app->runUntil([&] { return (grey = m_session->pixelsOfColour(ibus::IBusInputMethod::ghostColour)) > greyBefore + 50; });
        m_session->saveScreenshot(VELN_SCREENSHOTS "/wayland-" + name + "-ghost.png");
        EXPECT_GT(grey, greyBefore + 50) << "no grey ghost drawn in " << name;
        EXPECT_EQ(m_app->focusedText(), "It was a") << "the ghost is preedit, never the field's text";

        m_session->press(XK_Tab);
        EXPECT_EQ(editorTextBecomes("It was a great "), "It was a great ") << "Tab takes one word, without a tab";
        // A key typed after it lands after the word: nothing was inserted twice meanwhile.
        m_session->type("x");
        EXPECT_EQ(editorTextBecomes("It was a great x"), "It was a great x");

        // Return while the ghost shows is the line break, and ends the ghost's line; a note typed
        // at a person's pace lands exactly.
        const std::string line = "It was a great x and";
        m_session->type(" and");
        ASSERT_TRUE(m_app->runUntil([&] {
            return m_app->coordinator().overlay().paintedLeftText() == line && !m_app->suggestion().empty();
        }, std::chrono::seconds(20))) << "no ghost for \"" << line << "\"";
        LineBreakRoad road{m_app->coordinator(), [this](char c) { m_session->type(std::string(1, c)); },
                           [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                               return m_app->runUntil(done, timeout);
                           },
                           [this] { return m_app->focusedText(); }};
        ASSERT_TRUE(road.returnEndsTheGhost(line));
        EXPECT_TRUE(road.typedAtAPersonsPaceLands(line + "\n", kNoteWithReturns));
    }

    std::string editorTextBecomes(const std::string& expected)
    {
        std::string text;
        m_app->runUntil(
            [&] {
                text = m_app->focusedText();
                return text == expected;
            },
            std::chrono::seconds(15));
        return text;
    }

    WestonSession* m_session = nullptr;
    std::unique_ptr<WaylandApp> m_app;
};

TEST_F(WaylandGhostTest, GeditGetsTheSuggestionAndTabCommitsItOnce)
{
    expectTheGhostAndTab(m_session->editorPid(), "gedit");
}

} // namespace
} // namespace veln::test
