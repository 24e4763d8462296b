// The whole application on the real desktop with the deterministic test model: keys typed into the
// GTK editor with XTest, the ghost on the X11 overlay at the caret, and the suggestion keys.
#include "x11/e2e/DesktopApp.h"

#include "base/DebugLog.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "prediction/NgramModel.h"
#include "x11/HeadlessDesktop.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kContinuation = DesktopApp::kContinuation;

class GhostRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
    }

    // What the application said, for a case that failed.
    void TearDown() override
    {
        if (app && HasFailure())
            DesktopApp::printLog();
    }

    ::testing::AssertionResult typeUntilGhost(const std::string& text) { return app->typeUntilGhost(text, text); }
    std::string focusedTextBecomes(const std::string& expected) { return app->focusedTextBecomes(expected); }

    // The keys the editor's window got from here back to the last ask. A Shift press typed after
    // them is the barrier: the server hands a client its keys in order, so once the editor has the
    // Shift it has everything typed before it that was not held back.
    std::string keysTheEditorGot()
    {
        app->press(XK_Shift_L);
        std::string keys;
        app->runUntil(
            [&] {
                keys += app->session().editor("keys").value_or("keys").substr(4);
                return keys.find("Shift_L") != std::string::npos;
            },
            5s);
        return keys;
    }

    // Runs the application until it has read the field after the tap saw the last of `keyDowns`
    // keys, found it to have this subrole (and, when given, this text before the caret), and has
    // nothing left to ask.
    bool readAfterTheLastKey(int keyDowns, const std::string& subrole,
                             const std::optional<std::string>& leftText = std::nullopt)
    {
        return app->runUntil([&] {
            const AXElement& element = app->coordinator().latestElement();
            const auto& context = app->coordinator().latestContext();
            if (leftText && (!context || context->leftText != *leftText))
                return false;
            return app->tapKeyDowns() == keyDowns && app->lastReading() > app->lastTapKeyDown() && element
                   && Platform::current().accessibility->copyAttribute(element, "AXSubrole").value.asString() == subrole
                   && !app->coordinator().debouncePending() && !app->coordinator().requestLive();
        });
    }

    // The panel the server shows is mapped, outside the window manager, with its text starting at
    // the caret (the right edge of the character before it, read through the accessibility bus) on
    // the caret's line, where the application asked for it.
    ::testing::AssertionResult ghostAtTheCaret()
    {
        const auto caret = app->focusedCaret();
        const auto before = caret && *caret > 0 ? app->focusedBounds(*caret - 1, 1) : std::nullopt;
        if (!before || before->width() <= 0)
            return ::testing::AssertionFailure() << "no bounds before the caret";
        const auto shown = app->onScreen(app->overlay().window);
        if (!shown || !shown->viewable || !shown->overrideRedirect)
            return ::testing::AssertionFailure() << "the overlay window is not mapped above the window manager";
        const double lineMiddle = (before->minY() + before->maxY()) / 2;
        const Rect frame = app->overlay().frame;
        auto failure = [&] {
            return ::testing::AssertionFailure() << "the overlay is at " << shown->x << "," << shown->y << " "
                                                 << shown->width << "x" << shown->height << ", the character before "
                                                 << "the caret ends at " << before->maxX() << " on the line "
                                                 << before->minY() << "-" << before->maxY();
        };
        if (std::abs(shown->x - before->maxX()) > 1.0 || shown->y > lineMiddle || shown->y + shown->height < lineMiddle
            || shown->height > 3 * before->height())
            return failure();
        if (shown->x != static_cast<int>(std::lround(frame.minX()))
            || shown->y != static_cast<int>(std::lround(app->screenHeight() - frame.maxY())))
            return failure() << " where the application asked for " << frame.minX() << "," << frame.minY()
                             << " (from the bottom)";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<DesktopApp> app;
};

TEST_F(GhostRoadTest, TypingShowsTheModelsGhostOnTheOverlayAtTheCaret)
{
    ASSERT_TRUE(typeUntilGhost("It was a"));

    // The application's own reading of the field, and the field itself, hold what was typed.
    EXPECT_EQ(app->focusedText(), "It was a");
    EXPECT_EQ(app->focusedCaret(), 8);
    EXPECT_TRUE(ghostAtTheCaret());

    // The ghost is only shown: the editor holds the typed text alone and kept its keys.
    EXPECT_EQ(app->session().editor("text"), "text It was a");

    ASSERT_EQ(app->session().editor("paint"), "ok");
    const std::string picture = std::string(VELN_SCREENSHOTS) + "/x11-editor-ghost.png";
    EXPECT_TRUE(app->saveScreenshot(picture)) << picture;
}

TEST_F(GhostRoadTest, TabInsertsTheFirstWordAndNeverReachesTheEditor)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: Tab would reach the editor";
    ASSERT_TRUE(typeUntilGhost("It was a"));
    app->session().editor("keys");

    app->press(XK_Tab);
    EXPECT_EQ(focusedTextBecomes("It was a great "), "It was a great ");
    EXPECT_EQ(app->focusedCaret(), 15);
    EXPECT_EQ(keysTheEditorGot().find("Tab"), std::string::npos);
    EXPECT_EQ(app->session().editor("text"), "text It was a great ");

    // The rest of the suggestion comes back at the caret after the inserted word.
    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    }));
    EXPECT_TRUE(ghostAtTheCaret());
}

TEST_F(GhostRoadTest, RightArrowInsertsTheWholeSuggestion)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: Right arrow would reach the editor";
    ASSERT_TRUE(typeUntilGhost("It was a"));
    app->session().editor("keys");

    app->press(XK_Right);
    EXPECT_EQ(focusedTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");
    EXPECT_EQ(app->focusedCaret(), 33);
    EXPECT_EQ(keysTheEditorGot().find("Right"), std::string::npos);
}

TEST_F(GhostRoadTest, EscHidesTheGhostWithoutReachingTheEditor)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: Esc would reach the editor";
    // Without a ghost Esc is the editor's: the check below can see it.
    app->session().editor("keys");
    app->press(XK_Escape);
    EXPECT_NE(keysTheEditorGot().find("Escape"), std::string::npos);

    ASSERT_TRUE(typeUntilGhost("It was a"));
    const unsigned long window = app->overlay().window;
    app->session().editor("keys");
    app->press(XK_Escape);
    EXPECT_TRUE(app->runUntil([&] { return app->coordinator().overlay().currentSuggestion().empty(); }));
    const auto shown = app->onScreen(window);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->viewable);
    EXPECT_FALSE(app->overlay().visible);
    EXPECT_EQ(keysTheEditorGot().find("Escape"), std::string::npos);
    EXPECT_EQ(app->focusedText(), "It was a");

    // Esc again soon after brings the suggestion back, and is the application's no more than the first.
    app->press(XK_Escape);
    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == kContinuation && app->overlay().visible;
    }));
    const auto back = app->onScreen(app->overlay().window);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->viewable);
    EXPECT_EQ(keysTheEditorGot().find("Escape"), std::string::npos);
    EXPECT_EQ(app->focusedText(), "It was a");
}

TEST_F(GhostRoadTest, ThePasswordEntryNeverShowsAGhostNorKeepsWhatIsTyped)
{
    ASSERT_EQ(app->session().editor("focus password"), "ok");
    ASSERT_EQ(app->session().editor("set "), "ok");
    // A word, its end and the start of the next: what the n-gram model would learn from.
    const std::string secret = "quixotic zebra ";
    const int downsBefore = app->tapKeyDowns();
    app->type(secret);
    // The application read the field after the tap saw the last key, as a secure one, and asked
    // nothing.
    ASSERT_TRUE(readAfterTheLastKey(downsBefore + static_cast<int>(secret.size()), "AXSecureTextField"));
    // The tap hears a key before the editor has handled it: the editor may still be typing the last ones.
    EXPECT_EQ(app->session().editorTextBecomes(secret), secret);
    EXPECT_TRUE(app->coordinator().latestContext() && app->coordinator().latestContext()->leftText.empty());
    EXPECT_EQ(app->overlay().presents, 0);
    EXPECT_TRUE(app->coordinator().overlay().currentSuggestion().empty());

    for (const std::string& line : DebugLog::shared().lines())
        EXPECT_EQ(line.find("quixotic"), std::string::npos) << line;
    for (const auto& record : PredictionLog::shared().records())
        EXPECT_EQ(record.typed.find("quixotic"), std::string::npos);
    for (const auto& record : PredictionHistory::shared().records())
        EXPECT_EQ(record.left.find("quixotic"), std::string::npos);
    const auto& grams = NgramModel::shared().grams();
    for (const auto& [context, next] : grams) {
        EXPECT_EQ(context.find("quixotic"), std::string::npos) << context;
        EXPECT_FALSE(next.contains("quixotic")) << context;
        EXPECT_FALSE(next.contains("zebra")) << context;
    }

    // The same road in the text view shows its ghost: the password entry alone was kept out.
    ASSERT_EQ(app->session().editor("focus text"), "ok");
    ASSERT_EQ(app->session().editor("set "), "ok");
    EXPECT_TRUE(typeUntilGhost("It was a"));
}

TEST_F(GhostRoadTest, TheSearchEntryShowsNoGhost)
{
    ASSERT_EQ(app->session().editor("focus search"), "ok");
    ASSERT_EQ(app->session().editor("set "), "ok");
    const int downsBefore = app->tapKeyDowns();
    app->type("It was a");
    ASSERT_EQ(app->session().editorTextBecomes("It was a"), "It was a");
    // A reading started by an earlier key can land after the tap saw the last one: wait for the
    // reading of the whole text.
    ASSERT_TRUE(readAfterTheLastKey(downsBefore + 8, "AXSearchField", "It was a"));
    EXPECT_EQ(app->overlay().presents, 0);
    EXPECT_TRUE(app->coordinator().overlay().currentSuggestion().empty());
}

} // namespace
} // namespace veln::test
