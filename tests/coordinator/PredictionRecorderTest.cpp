// The recorder writes what a prediction leaves behind into the stores it was handed, never into
// the process-wide ones: the end of a request, a shown suggestion, its acceptance and a dismissal.
#include "coordinator/PredictionRecorder.h"

#include "context/ActivityStream.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/ModelRequest.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "coordinator/PredictionRecord.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimPlatform.h"
#include "state/ModelChoice.h"
#include "state/SettingsStore.h"
#include "support/SharedInstances.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct PredictionRecorderTest : testing::Test {
    test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> platform = sim::SimPlatform::make();
    ScopedPlatform scoped{platform};
    test::TempDir logs;
    PredictionHistory history;
    PredictionLog log;
    GhostDiag diag;
    ActivityStream activity{logs.path(), false};
    PredictionRecorder recorder{t.loop, SettingsStore::shared(), history, log, diag, activity};
    AXElement field;

    PredictionRecorderTest()
    {
        auto& desktop = *platform->desktop;
        const auto pid = desktop.launchApp("com.apple.Notes", "Notes");
        const auto window = desktop.addWindow(pid, "Note", Rect(100, 100, 600, 400));
        field = desktop.addTextField(window, Rect(120, 140, 500, 24), "");
    }
    ~PredictionRecorderTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
    }

    std::shared_ptr<ModelRequest> request(std::string left, std::string modelText)
    {
        auto made = std::make_shared<ModelRequest>();
        made->context = std::make_shared<const TypingContext>(
            TypingContext{std::move(left), 5, "com.apple.Notes", "", false});
        made->token = RequestToken::of(made->context);
        made->started = t.loop.now();
        made->brief = "writing a note";
        made->modelText = std::move(modelText);
        return made;
    }

    // Nothing reached the process-wide stores.
    void expectSharedStoresUntouched()
    {
        EXPECT_TRUE(PredictionHistory::shared().records().empty());
        EXPECT_TRUE(PredictionLog::shared().records().empty());
        EXPECT_TRUE(GhostDiag::shared().entries().empty());
    }
};

TEST_F(PredictionRecorderTest, AFinishedRequestGoesIntoTheGivenLogAndAPlacementNoteOnlyWhenThereWasText)
{
    struct Case {
        const char* name;
        std::string modelText;
        std::string painted;
        bool withElement;
        // Whether a placement note is added, and its painted flag.
        bool noted;
        bool notedPainted;
    };
    const Case cases[] = {
        {"painted model text", " there", " there", true, true, true},
        {"model text that was not painted", " there", "", true, true, false},
        {"an instant candidate painted without model text", "", " there", true, true, true},
        {"neither model text nor a paint", "", "", true, false, false},
        {"no element to place at", " there", " there", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto logBefore = log.records().size();
        const auto diagBefore = diag.entries().size();
        const auto activityBefore = activity.entries().size();
        const auto made = request("Hello", c.modelText);
        t.loop.advance(Millis(30));
        recorder.finished(*made, c.painted, c.withElement ? field : AXElement());

        ASSERT_EQ(log.records().size(), logBefore + 1);
        const auto& written = log.records().back();
        EXPECT_EQ(written.typed, "Hello");
        EXPECT_EQ(written.brief, "writing a note");
        EXPECT_EQ(written.prediction, c.painted);
        EXPECT_EQ(written.model, label(SettingsStore::shared().model()));
        EXPECT_EQ(written.ms, 30) << "the latency comes from the clock of the loop it was given";
        EXPECT_EQ(activity.entries().size(), activityBefore + 1);
        ASSERT_EQ(diag.entries().size(), diagBefore + (c.noted ? 1 : 0));
        if (c.noted) {
            EXPECT_EQ(diag.entries().back().app, "com.apple.Notes");
            EXPECT_EQ(diag.entries().back().painted, c.notedPainted);
        }
    }
    expectSharedStoresUntouched();
}

TEST_F(PredictionRecorderTest, AcceptanceSettlesTheShownRecordOrMakesOneAndDismissalMarksIt)
{
    const TypingContext latest{"Dear Sam,", 9, "com.apple.Mail", "", false};
    struct Case {
        const char* name;
        // Shown before the key, if anything.
        std::string shown;
        // The key: an outcome, or "dismissed".
        std::string_view outcome;
        std::string suggestion;
        const TypingContext* latest;
        std::vector<std::string> expected; // suggestion:outcome:app, oldest first
    };
    const Case cases[] = {
        {"the shown record takes the outcome", " there", PredictionRecord::acceptedPhrase, " there", &latest,
         {" there:accepted-phrase:com.apple.Notes"}},
        {"no shown record: one is made from the latest reading", "", PredictionRecord::acceptedWord, " there",
         &latest, {" there:accepted-word:com.apple.Mail"}},
        {"no shown record and no reading", "", PredictionRecord::acceptedWord, " there", nullptr,
         {" there:accepted-word:"}},
        {"an empty suggestion leaves nothing", "", PredictionRecord::acceptedPhrase, "", &latest, {}},
        {"a different suggestion leaves the shown one alone", " there", PredictionRecord::acceptedWord, " then",
         &latest, {" there:shown:com.apple.Notes", " then:accepted-word:com.apple.Mail"}},
        {"a dismissal marks the shown record", " there", PredictionRecord::dismissed, " there", &latest,
         {" there:dismissed:com.apple.Notes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        history.records = std::vector<PredictionRecord>{};
        if (!c.shown.empty())
            recorder.shown(*request("Hello", c.shown), "Notes", c.shown, PredictionRecord::llm);
        if (c.outcome == PredictionRecord::dismissed)
            recorder.dismissed(c.suggestion);
        else
            recorder.accepted(c.outcome, c.suggestion, PredictionRecord::llm, c.latest);
        std::vector<std::string> got;
        for (const auto& r : history.records())
            got.push_back(r.suggestion + ":" + r.outcome + ":" + r.app);
        EXPECT_EQ(got, c.expected);
    }
    expectSharedStoresUntouched();
}

} // namespace
} // namespace veln
