// The road of one keystroke through the coordinator on the simulated desktop: what is painted when,
// what is suppressed, which answers are dropped as stale, and what every request records.
#include "coordinator/CoordinatorFixture.h"

#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "coordinator/RequestToken.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/WordListSpellChecker.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "base/Environment.h"

#include <cmath>
#include <limits>

namespace veln {
namespace {

using test::CoordinatorFixture;

FoundationCandidate candidate(std::string text, double confidence, bool isCompletion)
{
    return FoundationCandidate{std::move(text), confidence, FoundationCandidate::Source::personal, isCompletion};
}

class PredictionPipelineTest : public CoordinatorFixture {
protected:
    PredictionPipelineTest() { start(); }
};

TEST_F(PredictionPipelineTest, TheLaunchLoadsTheTierAndPublishesEachStep)
{
    EXPECT_EQ(RuntimeStatus::shared().modelState(), RuntimeStatus::ModelState::ready());
    EXPECT_EQ(RuntimeStatus::shared().activeModel(), ModelChoice::zuvo);
    EXPECT_TRUE(coordinator->input().started());
    EXPECT_TRUE(RuntimeStatus::shared().lastFrontApp());
}

TEST_F(PredictionPipelineTest, TypingPaintsTheModelTextAfterThePauseAndRecordsItOnce)
{
    modelSays({" great", " meeting"});
    type("See you at the");
    EXPECT_EQ(ghost(), "") << "nothing before the pause: the instant layer had nothing";
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(ghost(), " great meeting");
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(coordinator->input().visible()) << "the event tap knows a ghost is shown";
    EXPECT_EQ(RuntimeStatus::shared().lastSuggestion(), " great meeting");

    const auto& records = PredictionHistory::shared().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].suggestion, " great meeting");
    EXPECT_EQ(records[0].outcome, "shown");
    EXPECT_EQ(records[0].source, "llm");
    EXPECT_EQ(records[0].app, "com.apple.Notes");
    const auto& log = PredictionLog::shared().records();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().prediction, " great meeting");
    EXPECT_EQ(log.back().model, "Veln Zuvo \u00B7 Balanced");
}

TEST_F(PredictionPipelineTest, WithTheDebugTapOnEachRequestLogsOneLineWhateverLineBreaksTheTextsHold)
{
    Environment::Override tap{{{"TARNO_DEBUG_TAP", "1"}}};
    resetTarnoDebugEnabled();
    sim::FieldOptions multiline;
    multiline.role = "AXTextArea";
    multiline.multiline = true;
    const auto letter = desktop->addTextField(window, Rect(120, 180, 500, 120), "Dear Ann,\nThanks,", multiline);
    desktop->focus(letter);
    settle();
    modelSays({" see", " you"});
    type(" ");
    advance(AppCoordinator::debounceDelay);
    const auto messages = logMessages();
    resetTarnoDebugEnabled();
    const auto predict = std::find_if(messages.begin(), messages.end(), [](const std::string& m) { return m.starts_with("predict '"); });
    ASSERT_NE(predict, messages.end());
    EXPECT_EQ(predict->find('\n'), std::string::npos) << *predict;
    EXPECT_NE(predict->find("Dear Ann, Thanks, "), std::string::npos) << *predict;
}

TEST_F(PredictionPipelineTest, InstantCandidatesArePaintedAtOnceFromTheirThresholds)
{
    struct Case {
        const char* name;
        FoundationCandidate candidate;
        bool painted;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"a completion at 0.15", candidate("llo", 0.15, true), true},
        {"a completion at 0.14", candidate("llo", 0.14, true), false},
        {"a next word at 0.54", candidate(" there", 0.54, false), false},
        {"a next word at 0.55", candidate(" there", 0.55, false), true},
        {"a confidence that is not a number", candidate("llo", nan, true), false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instant = c.candidate;
        // Each case types one more letter, so each reading is new.
        type(std::string(1, static_cast<char>('a' + n++)));
        EXPECT_EQ(ghost(), c.painted ? c.candidate.text : "");
        coordinator->overlay().hide();
    }
}

TEST_F(PredictionPipelineTest, AModelTextAfterACompleteWordKeepsTheSystemCompletionOffTheTypedWord)
{
    std::dynamic_pointer_cast<sim::WordListSpellChecker>(platform->spellChecker)
        ->setWords({"great", "greatcoat", "meet", "meeting", "next", "week"});
    struct Case { const char* typed; const char* completion; std::vector<std::string> model; std::int64_t key; const char* result; };
    const Case cases[] = {
        {"It was a great", "coat", {" meeting", " next", " week!"}, tabKey, "It was a great meeting "},
        {"We will meet", "ing", {" great", " meeting"}, rightKey, "We will meet great meeting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto fresh = desktop->addTextField(window, Rect(120, 180, 500, 24), "");
        desktop->focus(fresh);
        settle();
        instant = FoundationCandidate{c.completion, 0.28, FoundationCandidate::Source::system, true};
        modelSays(c.model);
        type(c.typed);
        ASSERT_EQ(ghost(), c.completion) << "the instant completion shows while the model works";
        advance(AppCoordinator::debounceDelay);
        press(c.key);
        EXPECT_EQ(desktop->fieldText(fresh), c.result);
    }
}

TEST_F(PredictionPipelineTest, SuppressedFieldsGetNothingAndLearnOnlyWhereTheRulesAllow)
{
    struct Case {
        const char* name;
        std::string bundle;
        std::string subrole;
        std::string text;
        bool disabled;
        bool learns;
    };
    const Case cases[] = {
        {"an application the user switched off", "com.example.Mail", "", "Hello there ", true, false},
        {"a code editor", "com.microsoft.VSCode", "", "Hello there ", false, false},
        {"a password field", "com.example.Mail", "AXSecureTextField", "Hello there ", false, false},
        {"a search field still teaches the model", "com.example.Mail", "AXSearchField", "Hello there ", false, true},
        {"a numeric field", "com.example.Mail", "", "4242 4242 4242 ", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& settings = SettingsStore::shared();
        settings.disabledApps = c.disabled ? std::set<std::string>{c.bundle} : std::set<std::string>{};
        const auto pid = desktop->launchApp(c.bundle, "App");
        const auto w = desktop->addWindow(pid, "Window", Rect(50, 50, 500, 300));
        sim::FieldOptions options;
        options.subrole = c.subrole;
        const auto f = desktop->addTextField(w, Rect(60, 60, 400, 24), "", options);
        desktop->activateApp(pid);
        desktop->focus(f);
        settle();
        instant = candidate(" world", 0.9, false);
        modelSays({" again"});
        NgramModel::shared().resetPrevLeft();
        desktop->setFieldText(f, c.text);
        coordinator->monitor().emitCurrent();
        settle();
        advance(Millis(60));
        EXPECT_EQ(ghost(), "");
        EXPECT_FALSE(coordinator->requestLive() && coordinator->inFlightToken()
                     && coordinator->inFlightToken()->appBundleID == c.bundle)
            << "no request starts";
        EXPECT_EQ(NgramModel::shared().prevLeft() == c.text, c.learns);
    }
}

TEST_F(PredictionPipelineTest, AStaleAnswerIsRecordedButNeverPainted)
{
    modelSays({" great", " meeting"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    ASSERT_EQ(ghost(), " great meeting");
    const auto recordsBefore = PredictionLog::shared().records().size();

    // The model is slow this time: the user types on while it works.
    llama->setScript({test::step(" park"), test::step(" bench"), test::endOfGeneration()});
    holdModel();
    desktop->setFieldText(field, "See you at the b");
    coordinator->monitor().emitCurrent();
    t.loop.advance(AppCoordinator::debounceDelay); // the request starts; the engine waits
    desktop->setFieldText(field, "See you at the be");
    coordinator->monitor().emitCurrent();
    releaseModel();
    settle();
    advance(AppCoordinator::debounceDelay);

    const auto& log = PredictionLog::shared().records();
    ASSERT_GE(log.size(), recordsBefore + 2);
    EXPECT_EQ(log[recordsBefore].prediction, "") << "the overtaken request painted nothing";
    EXPECT_EQ(log.back().typed, "See you at the be");
}

TEST_F(PredictionPipelineTest, SwitchingPredictionsOffWhileTheModelWorksPaintsNothing)
{
    modelSays({" great", " day"});
    holdModel();
    type("See you at the");
    t.loop.advance(AppCoordinator::debounceDelay); // the request starts; the engine waits
    SettingsStore::shared().enabled = false;
    releaseModel();
    settle();
    EXPECT_EQ(ghost(), "");
    ASSERT_FALSE(PredictionLog::shared().records().empty());
    EXPECT_EQ(PredictionLog::shared().records().back().prediction, "");

    // Switched on again, the same reading starts a new request: the old one was cancelled.
    SettingsStore::shared().enabled = true;
    coordinator->monitor().emitCurrent();
    settle();
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(ghost(), " great day");
}

TEST_F(PredictionPipelineTest, TheSameReadingTwiceStartsNothingNew)
{
    modelSays({" great", " day"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    const auto requests = PredictionLog::shared().records().size();
    coordinator->monitor().emitCurrent();
    settle();
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(PredictionLog::shared().records().size(), requests);
    EXPECT_EQ(ghost(), " great day");
}

TEST_F(PredictionPipelineTest, KeysTypedTogetherAreReadOnceAfterTheLast)
{
    // The accessibility calls of the re-read that follows one key...
    auto& ax = *desktop->simAccessibility();
    type("Se");
    desktop->typeText("e");
    ASSERT_TRUE(desktop->waitForEvents());
    settle();
    int before = ax.messagesSent();
    advance(AppCoordinator::typingRereadDelay);
    const int oneReading = ax.messagesSent() - before;
    ASSERT_GT(oneReading, 0);

    // ...and of the one that follows six keys that came together: the same reading, once.
    desktop->typeText(" you a");
    ASSERT_TRUE(desktop->waitForEvents());
    settle();
    before = ax.messagesSent();
    advance(AppCoordinator::typingRereadDelay);
    EXPECT_LT(ax.messagesSent() - before, 2 * oneReading) << "a reading for each key of the burst";
    ASSERT_TRUE(coordinator->latestContext());
    EXPECT_EQ(coordinator->latestContext()->leftText, "See you a");
}

TEST_F(PredictionPipelineTest, AFieldTooBusyToAnswerAfterAKeyIsReadOnceItAnswersAgain)
{
    // A busy application answers no reading after a key, and tells nothing more once it could:
    // the field is read again, later and later, until it shows more than before the key.
    type("See you at th");
    field->failures["AXValue"] = AXError::cannotComplete;
    desktop->typeText("e");
    ASSERT_TRUE(desktop->waitForEvents());
    settle();
    advance(AppCoordinator::typingRereadDelay);
    ASSERT_TRUE(coordinator->latestContext());
    ASSERT_EQ(coordinator->latestContext()->leftText, "See you at th");

    field->failures.erase("AXValue");
    advance(Millis(100));
    EXPECT_EQ(coordinator->latestContext()->leftText, "See you at the");
}

TEST_F(PredictionPipelineTest, AGhostGoesOnceTheFieldShowsTextItWasNotPaintedFor)
{
    // A busy application applies keys late: their readings come after the keys were handled, each
    // with more of the text. The ghost painted for an earlier text sits at its old caret and
    // belongs to a text the field no longer holds.
    modelSays({" great", " day"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    ASSERT_EQ(ghost(), " great day");

    desktop->setFieldText(field, "See you at the park by the");
    coordinator->monitor().emitCurrent();
    settle();
    EXPECT_EQ(ghost(), "") << "still shown for \"" << coordinator->overlay().paintedLeftText() << "\"";
    EXPECT_FALSE(coordinator->input().visible()) << "the event tap would still take Tab for it";

    // The model's ghost for the text the field holds now; read again, it stays.
    modelSays({" old", " oak"});
    advance(AppCoordinator::debounceDelay);
    ASSERT_EQ(ghost(), " old oak");
    coordinator->monitor().emitCurrent();
    settle();
    EXPECT_EQ(ghost(), " old oak");
    EXPECT_EQ(coordinator->overlay().paintedLeftText(), "See you at the park by the");
}

TEST_F(PredictionPipelineTest, ADismissedTextStaysHiddenUntilTheTextChanges)
{
    modelSays({" great", " day"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    ASSERT_EQ(ghost(), " great day");
    press(escKey);
    EXPECT_EQ(ghost(), "");
    ASSERT_TRUE(coordinator->dismissedToken());

    coordinator->monitor().emitCurrent();
    settle();
    advance(AppCoordinator::debounceDelay);
    EXPECT_EQ(ghost(), "") << "the same text, caret and application";

    type(" ");
    advance(AppCoordinator::debounceDelay);
    EXPECT_FALSE(coordinator->dismissedToken());
    EXPECT_EQ(ghost(), "great day") << "after a space the suggestion starts with its word";
}

TEST_F(PredictionPipelineTest, AForcedRequestShowsModelTextTheArbiterWouldNot)
{
    instant = std::nullopt;
    modelSays({" great", " day"});
    type("See you at the");
    coordinator->overlay().hide();
    coordinator->dismissGhost(false);
    coordinator->forcePredict();
    settle();
    EXPECT_EQ(ghost(), " great day") << "forced: no debounce, no dismissed test";

    // Nothing while a ghost is shown.
    const auto requests = PredictionLog::shared().records().size();
    coordinator->forcePredict();
    settle();
    EXPECT_EQ(PredictionLog::shared().records().size(), requests);
}

TEST_F(PredictionPipelineTest, NumericFieldsAreFoundOnTheirLastNonEmptyLine)
{
    struct Case {
        const char* text;
        bool numeric;
    };
    const Case cases[] = {
        {"4242 4242 4242", true},
        {"invoice 1234-5678", false},
        {"42", false},
        {"Payment\n4242", true},
        {"4242\n\n", true},
        {"", false},
        {"\u0664\u0662\u0664\u0662", true}, // Arabic-Indic digits count as numbers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AppCoordinator::isNumericField(c.text), c.numeric);
    }
}

TEST_F(PredictionPipelineTest, ANewFieldEndsEverythingTiedToThePreviousOne)
{
    modelSays({" great", " day"});
    type("See you at the");
    advance(AppCoordinator::debounceDelay);
    press(escKey);
    ASSERT_TRUE(coordinator->dismissedToken());
    ASSERT_TRUE(coordinator->input().canToggleBack());

    const auto other = desktop->addTextField(window, Rect(120, 300, 500, 24), "");
    desktop->focus(other);
    settle();
    EXPECT_FALSE(coordinator->dismissedToken());
    EXPECT_FALSE(coordinator->input().canToggleBack());
    EXPECT_EQ(NgramModel::shared().prevLeft(), "");
}

} // namespace
} // namespace veln
