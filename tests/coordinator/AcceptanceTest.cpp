// What the coordinator does with each key action: Right arrow takes the whole suggestion, Tab its
// next word, Esc hides it and arms toggle-back, a key that ends the line ends its ghost, and every
// check that guards an insertion.
#include "coordinator/CoordinatorFixture.h"

#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "coordinator/PredictionHistory.h"
#include "prediction/NgramModel.h"

namespace veln {
namespace {

using test::CoordinatorFixture;

class AcceptanceTest : public CoordinatorFixture {
protected:
    AcceptanceTest() { start(); }

    // Types the text and lets the model answer with `pieces`.
    void suggest(const std::string& typed, std::vector<std::string> pieces)
    {
        modelSays(std::move(pieces));
        type(typed);
        advance(AppCoordinator::debounceDelay);
    }
    std::string text() { return desktop->fieldText(field); }
};

TEST_F(AcceptanceTest, TabTakesTheNextWordAndTheFieldIsReadAgain)
{
    suggest("Let me send you", {" the", " final", " report"});
    ASSERT_EQ(ghost(), " the final report");
    const auto wordsBefore = SettingsStore::shared().wordsToday();
    press(tabKey);
    EXPECT_EQ(text(), "Let me send you the ");
    EXPECT_EQ(desktop->caret(field), 20);
    EXPECT_EQ(ghost(), "");
    EXPECT_EQ(SettingsStore::shared().wordsToday(), wordsBefore + 1);
    const auto& records = PredictionHistory::shared().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "accepted-word");
    EXPECT_EQ(records[0].suggestion, " the final report") << "the record keeps the whole suggestion";
    EXPECT_EQ(NgramModel::shared().prevLeft(), "") << "inserted text is never learned as typing";

    // 100 ms later the field is read again and the rest comes back through the pipeline.
    modelSays({"final", " report"});
    advance(AppCoordinator::acceptRereadDelay);
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(ghost(), "final report");
}

TEST_F(AcceptanceTest, RightArrowTakesTheWholeSuggestion)
{
    suggest("Let me send you", {" the", " report"});
    press(rightKey);
    EXPECT_EQ(text(), "Let me send you the report");
    EXPECT_TRUE(logged("acceptFull firing, suggestion=\" the report\" (11 chars)"));
    ASSERT_EQ(PredictionHistory::shared().records().size(), 1u);
    EXPECT_EQ(PredictionHistory::shared().records()[0].outcome, "accepted-phrase");
    EXPECT_EQ(SettingsStore::shared().wordsToday(), 2);
}

TEST_F(AcceptanceTest, EachFailedCheckInsertsNothingAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* line;
        bool hidden;
    };
    const Case cases[] = {
        {"the ghost went away before the key arrived", [this] { coordinator->overlay().hide(); },
         "acceptWord: no suggestion (race) \u2014 ignored", true},
        {"the last reading came from a field that is not the painted one",
         [this] {
             // A reading whose field cannot be identified (its application is gone) resets
             // nothing, so the ghost stays up while the reported field changed.
             const auto gone = desktop->launchApp("com.example.Gone", "Gone");
             const auto other = desktop->addTextField(desktop->addWindow(gone, "W", Rect(0, 0, 300, 200)),
                                                      Rect(10, 10, 200, 24), "Let me send you");
             desktop->quitApp(gone);
             coordinator->monitor().onContext = nullptr;
             coordinator->handleContext(TypingContext{"Let me send you", 15, "com.apple.Notes", "", false}, other);
         },
         "acceptWord: focus moved since paint \u2014 ignored", true},
        {"the live focus is a password field",
         [this] {
             sim::FieldOptions secure;
             secure.role = "AXSecureTextField";
             auto password = desktop->addTextField(window, Rect(120, 300, 400, 24), "", secure);
             // Focus moves without a reading reaching the coordinator.
             coordinator->monitor().onContext = nullptr;
             desktop->focus(password);
         },
         "acceptWord: live focus moved/secure since paint \u2014 ignored", true},
        {"one more character the ghost did not follow yet",
         [this] {
             desktop->setFieldText(field, "Let me send you ");
             coordinator->monitor().onContext = nullptr;
             coordinator->handleContext(TypingContext{"Let me send you ", 16, "com.apple.Notes", "", false},
                                        coordinator->latestElement());
         },
         "acceptWord: text changed since paint \u2014 ignored", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFieldText(field, "");
        desktop->focus(field);
        settle();
        suggest("Let me send you", {" the", " report"});
        ASSERT_EQ(ghost(), " the report");
        c.breakIt();
        const std::string before = desktop->fieldText(field);
        coordinator->handleAction(InputAction::acceptWord);
        // A live focus elsewhere is judged once it had the time to come back.
        advance(AppCoordinator::acceptSettleBound);
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(desktop->fieldText(field), before) << "nothing inserted";
        EXPECT_EQ(ghost(), "");
        // The monitor's handler comes back for the next case.
        coordinator->monitor().onContext = [this](const TypingContext& context, const AXElement& element) {
            coordinator->handleContext(context, element);
        };
    }
}

TEST_F(AcceptanceTest, AKeyHeldForAnAcceptanceThatIsRefusedReachesTheApplicationOnce)
{
    struct Case {
        const char* name;
        std::int64_t key;
        std::function<void()> breakIt;
        bool inserted;
    };
    auto offScript = [this] {
        // Focus and text change without a reading reaching the coordinator.
        coordinator->monitor().onContext = nullptr;
    };
    const Case cases[] = {
        {"nothing wrong: accepted, the key stays held", tabKey, [] {}, true},
        {"focus moved to another field", tabKey,
         [this, offScript] {
             offScript();
             const auto gone = desktop->launchApp("com.example.Gone", "Gone");
             const auto other = desktop->addTextField(desktop->addWindow(gone, "W", Rect(0, 0, 300, 200)),
                                                      Rect(10, 10, 200, 24), "Let me send you");
             desktop->quitApp(gone);
             coordinator->handleContext(TypingContext{"Let me send you", 15, "com.apple.Notes", "", false}, other);
         },
         false},
        {"the live focus went to a password field", rightKey,
         [this, offScript] {
             offScript();
             sim::FieldOptions secure;
             secure.role = "AXSecureTextField";
             desktop->focus(desktop->addTextField(window, Rect(120, 300, 400, 24), "", secure));
         },
         false},
        {"the painted field is gone", tabKey,
         [this, offScript] {
             offScript();
             desktop->removeElement(field);
         },
         false},
        {"the text changed under the ghost", rightKey,
         [this, offScript] {
             offScript();
             desktop->setFieldText(field, "Let me send you ");
             coordinator->handleContext(TypingContext{"Let me send you ", 16, "com.apple.Notes", "", false},
                                        coordinator->latestElement());
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field = desktop->addTextField(window, Rect(120, 140, 500, 24), "");
        desktop->focus(field);
        settle();
        suggest("Let me send you", {" the", " report"});
        ASSERT_EQ(ghost(), " the report");
        const auto painted = field;
        const std::size_t before = desktop->events()->delivered().size();
        // Broken behind the ghost's back: the tap still holds the key for it.
        c.breakIt();
        ASSERT_TRUE(coordinator->input().visible());
        desktop->pressKey(c.key, 0);
        ASSERT_TRUE(desktop->waitForEvents());
        advance(AppCoordinator::acceptSettleBound);
        const auto& delivered = desktop->events()->delivered();
        const auto passed = std::count_if(delivered.begin() + static_cast<std::ptrdiff_t>(before), delivered.end(),
                                          [&](const KeyEvent& e) { return e.type == EventType::keyDown && e.keyCode == c.key; });
        EXPECT_EQ(passed, c.inserted ? 0 : 1) << "the application gets the key exactly when nothing is inserted";
        EXPECT_EQ(desktop->fieldText(painted).find(" the") != std::string::npos, c.inserted);
        coordinator->monitor().onContext = [this](const TypingContext& context, const AXElement& element) {
            coordinator->handleContext(context, element);
        };
        coordinator->overlay().hide();
        DebugLog::shared().clear();
    }
}

TEST_F(AcceptanceTest, AFocusThatMovesAwayWhileTheKeyIsHeldAndComesBackIsNoMove)
{
    // Some applications take the keyboard grab of a held key for a loss of focus: their focus
    // wanders off and comes back within a few milliseconds, without a reading in between.
    auto elsewhere = desktop->addTextField(window, Rect(120, 300, 400, 24), "");
    struct Case {
        const char* name;
        Millis awayFor;
        bool inserted;
    };
    const Case cases[] = {
        {"back after 30 ms", Millis(30), true},
        {"back just before the bound", AppCoordinator::acceptSettleBound - Millis(20), true},
        {"still away at the bound", AppCoordinator::acceptSettleBound + Millis(50), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFieldText(field, "");
        desktop->focus(field);
        settle();
        suggest("Let me send you", {" the", " report"});
        ASSERT_EQ(ghost(), " the report");
        auto handler = std::move(coordinator->monitor().onContext);
        coordinator->monitor().onContext = nullptr;
        desktop->focus(elsewhere);
        settle();
        coordinator->handleAction(InputAction::acceptWord);
        advance(c.awayFor);
        desktop->focus(field);
        settle();
        advance(AppCoordinator::acceptSettleBound);
        coordinator->monitor().onContext = std::move(handler);
        EXPECT_EQ(text(), c.inserted ? "Let me send you the " : "Let me send you");
        EXPECT_EQ(logged("acceptWord: live focus moved/secure since paint \u2014 ignored"), !c.inserted);
        DebugLog::shared().clear();
    }
}

TEST_F(AcceptanceTest, AnAcceptanceWithoutAFocusedElementIsRefusedAndTheGhostStays)
{
    suggest("Let me send you", {" the", " report"});
    // A reading without an element leaves the pipeline with nothing to insert into.
    coordinator->handleContext(TypingContext{"Let me send you", 15, "com.apple.Notes", "", false}, nullptr);
    coordinator->handleAction(InputAction::acceptFull);
    EXPECT_TRUE(logged("acceptFull: NO focused element"));
    EXPECT_EQ(desktop->fieldText(field), "Let me send you");
}

TEST_F(AcceptanceTest, AnUnrecordedSuggestionIsAddedWhenAcceptedWithItsSource)
{
    instant = FoundationCandidate{" there", 0.9, FoundationCandidate::Source::personal, false};
    modelSays({});
    type("Hello");
    ASSERT_EQ(ghost(), " there") << "painted at once, not yet recorded";
    press(rightKey);
    const auto& records = PredictionHistory::shared().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, "accepted-phrase");
    EXPECT_EQ(records[0].source, "foundation");
    EXPECT_EQ(records[0].context, "");
    EXPECT_EQ(text(), "Hello there");
}

TEST_F(AcceptanceTest, EscapeDismissesAndASecondEscapeWithinFourSecondsForcesItBack)
{
    suggest("See you at the", {" great", " day"});
    press(escKey);
    EXPECT_EQ(ghost(), "");
    EXPECT_TRUE(coordinator->input().canToggleBack());
    EXPECT_EQ(PredictionHistory::shared().records().back().outcome, "dismissed");

    press(escKey);
    EXPECT_EQ(ghost(), " great day") << "a forced prediction for the same text";
    EXPECT_FALSE(coordinator->input().canToggleBack());

    press(escKey);
    ASSERT_EQ(ghost(), "");
    advance(AppCoordinator::toggleBackWindow);
    EXPECT_FALSE(coordinator->input().canToggleBack());
    press(escKey);
    EXPECT_EQ(ghost(), "");
    const auto& delivered = desktop->events()->delivered();
    ASSERT_GE(delivered.size(), 2u);
    const KeyEvent& down = delivered[delivered.size() - 2];
    EXPECT_EQ(down.type, EventType::keyDown);
    EXPECT_EQ(down.keyCode, escKey) << "after 4 s Esc reaches the application";
}

TEST_F(AcceptanceTest, TheShortcutForcesTheGhostBackWhenAFocusMovedByItsHoldComesBack)
{
    auto elsewhere = desktop->addTextField(window, Rect(120, 300, 400, 24), "");
    struct Case {
        const char* name;
        Millis awayFor;
        bool forced;
    };
    const Case cases[] = {
        {"back after 30 ms", Millis(30), true},
        {"still away at the bound", AppCoordinator::acceptSettleBound + Millis(50), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFieldText(field, "");
        desktop->focus(field);
        settle();
        suggest("See you at the", {" great", " day"});
        press(escKey);
        ASSERT_EQ(ghost(), "");
        auto handler = std::move(coordinator->monitor().onContext);
        coordinator->monitor().onContext = nullptr;
        desktop->focus(elsewhere);
        settle();
        modelSays({" great", " day"});
        coordinator->handleAction(InputAction::forcePredict);
        advance(c.awayFor);
        desktop->focus(field);
        settle();
        advance(AppCoordinator::acceptSettleBound);
        coordinator->monitor().onContext = std::move(handler);
        EXPECT_EQ(ghost(), c.forced ? " great day" : "");
        coordinator->overlay().hide();
    }
}

TEST_F(AcceptanceTest, TheShortcutHeldForAForcedPredictionThatCannotBeMadeReachesTheApplication)
{
    auto elsewhere = desktop->addTextField(window, Rect(120, 300, 400, 24), "");
    for (const bool focusStays : {true, false}) {
        SCOPED_TRACE(focusStays ? "forced" : "the focus stays elsewhere");
        desktop->setFieldText(field, "");
        desktop->focus(field);
        settle();
        suggest("See you at the", {" great", " day"});
        press(escKey);
        ASSERT_TRUE(coordinator->input().canToggleBack());
        auto handler = std::move(coordinator->monitor().onContext);
        coordinator->monitor().onContext = nullptr;
        if (!focusStays)
            desktop->focus(elsewhere);
        settle();
        modelSays({" great", " day"});
        const std::size_t before = desktop->events()->delivered().size();
        press(escKey);
        advance(AppCoordinator::acceptSettleBound + Millis(50));
        coordinator->monitor().onContext = std::move(handler);
        const auto& delivered = desktop->events()->delivered();
        const auto passed = std::count_if(delivered.begin() + static_cast<std::ptrdiff_t>(before), delivered.end(),
                                          [](const KeyEvent& e) { return e.type == EventType::keyDown && e.keyCode == escKey; });
        EXPECT_EQ(ghost(), focusStays ? " great day" : "");
        EXPECT_EQ(passed, focusStays ? 0 : 1);
        coordinator->overlay().hide();
    }
}

TEST_F(AcceptanceTest, AShortcutWithModifiersForcesAtAnyTimeWithoutAGhost)
{
    constexpr std::int64_t fKey = 3;
    constexpr std::uint64_t control = 0x40000;
    SettingsStore::shared().forcePredictKeyCode = fKey;
    SettingsStore::shared().forcePredictModifiers = static_cast<std::int64_t>(control);
    settle();
    modelSays({" great", " day"});
    type("See you at the");
    coordinator->overlay().hide();
    coordinator->dismissGhost(false);
    press(fKey, control);
    EXPECT_EQ(ghost(), " great day");
    press(fKey, control);
    EXPECT_EQ(ghost(), "") << "while a ghost shows, the shortcut dismisses it";
}

TEST_F(AcceptanceTest, ASpaceChangeHidesWithoutArmingToggleBack)
{
    suggest("See you at the", {" great", " day"});
    desktop->switchSpace();
    settle();
    EXPECT_EQ(ghost(), "");
    EXPECT_FALSE(coordinator->input().canToggleBack());
    coordinator->monitor().emitCurrent();
    settle();
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(ghost(), "") << "the same text counts as dismissed";
}

TEST_F(AcceptanceTest, AKeyThatEndsTheLineEndsItsGhostForTheTextBeforeIt)
{
    // A ghost shows and the model still works on the same text when the key comes; the application
    // applies the key after the field is read again (here: not at all), so that reading still
    // shows the old line. After a key that put the caret on another line nothing comes back for
    // it, not even the model's answer; after any other key the answer shows.
    struct Case {
        const char* name;
        std::int64_t key;
        std::uint64_t flags;
        bool endsLine;
    };
    const Case cases[] = {
        {"Return", KeyCode::returnKey, 0, true},
        {"Shift-Return", KeyCode::returnKey, EventFlags::shift, true},
        {"Control-Return", KeyCode::returnKey, EventFlags::control, true},
        {"Enter on the keypad", KeyCode::keypadEnter, 0, true},
        {"Up", KeyCode::upArrow, 0, true},
        {"Down", KeyCode::downArrow, 0, true},
        {"Shift-Down", KeyCode::downArrow, EventFlags::shift, true},
        {"Page Up", KeyCode::pageUp, 0, true},
        {"Page Down", KeyCode::pageDown, 0, true},
        {"Control-Home", KeyCode::home, EventFlags::control, true},
        {"Control-End", KeyCode::end, EventFlags::control, true},
        {"Home, on the same line", KeyCode::home, 0, false},
        {"End, on the same line", KeyCode::end, 0, false},
        {"Control-C", 8, EventFlags::control, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFieldText(field, "");
        coordinator->dismissGhost(false);
        settle();
        instant = FoundationCandidate{" office", 0.9, FoundationCandidate::Source::personal, false};
        modelSays({" office", " today"});
        holdModel();
        type("See you at the");
        ASSERT_EQ(ghost(), " office");
        t.loop.advance(AppCoordinator::debounceDelay); // the request starts; the engine waits
        desktop->pressKey(c.key, c.flags);
        ASSERT_TRUE(desktop->waitForEvents());
        t.loop.runPending();
        EXPECT_EQ(ghost(), "") << "the key hides the ghost at once";
        releaseModel();
        settle();
        advance(AppCoordinator::typingRereadDelay);
        advance(AppCoordinator::debounceDelay);
        EXPECT_EQ(ghost(), c.endsLine ? "" : " office today");
        // Whatever Tab does next, it puts no word of the old line in.
        if (c.endsLine) {
            press(tabKey);
            EXPECT_EQ(text(), "See you at the");
        }
        instant.reset();
    }
}

TEST_F(AcceptanceTest, AReadingOfTheNewLineThatOvertookItsReturnIsPredictedFrom)
{
    // On a busy machine the application's news of its text can reach the coordinator before the
    // tap's news of the Return that made it: the reading past the line break is the new line's,
    // and the ghost for it comes, whether the old line's ghost still showed or the keys after the
    // Return were read with it.
    struct Case {
        const char* name;
        std::vector<std::string> oldLineModel;
        const char* newText;
        std::vector<std::string> newLineModel;
        const char* ghost;
    };
    const Case cases[] = {
        {"the old line's ghost shows", {" office", " today"}, "See you at the\n", {" Please", " bring"},
         "Please bring"},
        {"no ghost shows, and the next word came along", {}, "See you at the\nPlease", {" bring", " the"},
         " bring"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop->setFieldText(field, "");
        coordinator->dismissGhost(false);
        settle();
        suggest("See you at the", c.oldLineModel);
        ASSERT_EQ(ghost().empty(), c.oldLineModel.empty());
        modelSays(c.newLineModel);
        // The field here takes no line break of its own: the text is what the application made of
        // the keys, read before the Return's news arrives.
        desktop->setFieldText(field, c.newText);
        coordinator->monitor().emitCurrent();
        settle();
        press(KeyCode::returnKey);
        EXPECT_EQ(ghost(), "") << "the key hides the old line's ghost";
        // The field reads as it did before the key, so it is read again a few times, each reading
        // putting the request off by its pause.
        advance(AppCoordinator::typingRereadLongest);
        EXPECT_EQ(coordinator->overlay().paintedLeftText(), c.newText);
        EXPECT_EQ(ghost(), c.ghost);
    }
}

TEST_F(AcceptanceTest, AReadingOfAnotherTextEndsTheGhostPaintedForTheOldOne)
{
    // The model answered for a text the application had already gone past, and the field's newer
    // text came in after the keys' own news: the ghost for the old text must not stay to be
    // Tabbed, and the new text gets its own.
    suggest("See you at the", {" office", " today"});
    ASSERT_EQ(ghost(), " office today");
    modelSays({" at", " noon"});
    desktop->setFieldText(field, "See you at the cafe");
    coordinator->monitor().emitCurrent();
    settle();
    EXPECT_EQ(ghost(), "") << "painted for \"" << coordinator->overlay().paintedLeftText() << "\"";
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(coordinator->overlay().paintedLeftText(), "See you at the cafe");
    press(tabKey);
    EXPECT_EQ(text(), "See you at the cafe at ");
}

TEST_F(AcceptanceTest, AfterReturnTheGhostIsPredictedForTheNewLine)
{
    sim::FieldOptions multiline;
    multiline.multiline = true;
    auto notesField = desktop->addTextField(window, Rect(120, 180, 500, 120), "", multiline);
    desktop->focus(notesField);
    settle();
    modelSays({" office", " today"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    ASSERT_EQ(ghost(), " office today");
    modelSays({" Please", " bring", " the", " notes"});
    type("\n");
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(coordinator->overlay().paintedLeftText(), "See you at the\n");
    EXPECT_EQ(ghost(), "Please bring the notes") << "no leading space at the start of the line";
    press(tabKey);
    EXPECT_EQ(desktop->fieldText(notesField), "See you at the\nPlease ");
}

TEST_F(AcceptanceTest, WordsAreCountedBetweenSpacesLineFeedsAndTabs)
{
    struct Case {
        const char* text;
        std::size_t words;
    };
    const Case cases[] = {
        {"", 0}, {" the ", 1}, {"the final report", 3}, {"a\tb\nc", 3}, {"a\r\nb", 1}, {"  ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppCoordinator::wordCount(c.text), c.words);
    }
}

} // namespace
} // namespace veln
