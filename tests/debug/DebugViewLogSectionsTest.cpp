// The log and history sections: rows newest first and cut to their limits, the markers, the cuts
// of each text, and the buttons that clear, pause, export and copy.
#include "DebugFixture.h"

#include "base/DebugLog.h"
#include "capture/TextInserter.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/CaptureLog.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"

#include <fstream>
#include <sstream>

namespace veln::ui {
namespace {

using test::DebugFixture;

struct DebugLogSectionsTest : DebugFixture {
    static std::string blockText(ViewDriver& w, const std::string& section)
    {
        return at(w, section + "/block/scroll/text").text();
    }
    // The rows' own slots (their keys), top to bottom.
    static std::vector<std::string> rowKeys(ViewDriver& w, const std::string& section)
    {
        std::vector<std::string> keys;
        for (const Node& row : node(w, section + "/rows").children)
            keys.push_back(row.id.substr(row.id.rfind('/') + 1));
        return keys;
    }
    static CaptureLog::Record capture(std::string id, CaptureLog::Status status, std::optional<std::string> reason,
                                      std::string sample = "sample text")
    {
        CaptureLog::Record r;
        r.id = std::move(id);
        r.source = "clipboard \u00B7 com.apple.Safari";
        r.status = status;
        r.reason = std::move(reason);
        r.chars = 42;
        r.sample = std::move(sample);
        return r;
    }
    static PredictionLog::Record request(std::string id, std::string typed, std::string prediction,
                                         std::string model = "Veln Zuvo \u00B7 Balanced", std::string brief = "b")
    {
        PredictionLog::Record r;
        r.id = std::move(id);
        r.typed = std::move(typed);
        r.prediction = std::move(prediction);
        r.model = std::move(model);
        r.brief = std::move(brief);
        r.ms = 137;
        return r;
    }
};

TEST_F(DebugLogSectionsTest, LiveRequestRowsAreNewestFirstAndCutAsTheyShow)
{
    std::vector<PredictionLog::Record> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(request("r" + std::to_string(i), "t", "p"));
    PredictionLog::shared().records = records;
    auto w = open();
    const auto keys = rowKeys(*w, "predictions");
    ASSERT_EQ(keys.size(), 25u);
    EXPECT_EQ(keys.front(), "r99");
    EXPECT_EQ(keys.back(), "r75");

    struct Case {
        const char* name;
        PredictionLog::Record record;
        const char* marker;
        const char* markerColor;
        std::string typed;
        const char* prediction;
        const char* predictionColor;
        bool bold;
        const char* meta;
        std::string brief;
    };
    const std::string longTyped = "0123456789abcdefghijklmnopqrstuvwxyz";
    const Case cases[] = {
        {"shown", request("a", longTyped, "the station"), "\u2713", "green", "\u2026" + longTyped.substr(6),
         "the station", "primary", true, "Veln Zuvo \u00B7 137ms", "brief: b"},
        {"short typed, suppressed", request("b", "hello", "", "Veln", ""), "\u00B7", "secondary", "\u2026hello",
         "(suppressed)", "secondary", false, "Veln \u00B7 137ms", "brief: (empty)"},
        // The cut ends on the tier's separator, with its space or without: the tier stands alone.
        {"a tier's name cut at its separator", request("e", "hi", "there", "Veln Drume \u00B7 Most capable"), "\u2713",
         "green", "\u2026hi", "there", "primary", true, "Veln Drume \u00B7 137ms", "brief: b"},
        {"line breaks become spaces", request("d", "Dear Ann,\nIt was a", "great"), "\u2713", "green",
         "\u2026Dear Ann, It was a", "great", "primary", true, "Veln Zuvo \u00B7 137ms", "brief: b"},
        {"characters, not bytes", request("c", std::string(40, 'x') + "\u00E9t\u00E9 \U0001F600", "ok", "\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9"),
         "\u2713", "green", "\u2026" + std::string(25, 'x') + "\u00E9t\u00E9 \U0001F600", "ok", "primary", true,
         "\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9\u00C9\u00E9 \u00B7 137ms", "brief: b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PredictionLog::shared().records = {c.record};
        w->settle();
        const std::string row = "predictions/rows/" + c.record.id + "/";
        EXPECT_EQ(at(*w, row + "line/marker").text(), c.marker);
        EXPECT_EQ(node(*w, row + "line/marker").prop("color"), c.markerColor);
        EXPECT_EQ(at(*w, row + "line/typed").text(), c.typed);
        EXPECT_EQ(at(*w, row + "line/prediction").text(), c.prediction);
        EXPECT_EQ(node(*w, row + "line/prediction").prop("color"), c.predictionColor);
        EXPECT_EQ(node(*w, row + "line/prediction").prop("weight") == "bold", c.bold);
        EXPECT_EQ(at(*w, row + "line/meta").text(), c.meta);
        EXPECT_EQ(at(*w, row + "brief").text(), c.brief);
        EXPECT_EQ(node(*w, row + "brief").prop("lineLimit"), "3");
    }

    at(*w, "predictions/header/clear").click();
    EXPECT_TRUE(PredictionLog::shared().records().empty());
    EXPECT_EQ(at(*w, "predictions/empty").text(),
              "(type somewhere, each prediction logs here with its context brief)");
}

TEST_F(DebugLogSectionsTest, CaptureRowsShowTheReasonOnlyForADropAndCountEveryDrop)
{
    std::vector<CaptureLog::Record> records;
    // 40 drops, then 35 keeps: the note counts drops beyond the 30 rows shown.
    for (int i = 0; i < 40; ++i)
        records.push_back(capture("d" + std::to_string(i), CaptureLog::Status::dropped, "deduped"));
    for (int i = 0; i < 35; ++i)
        records.push_back(capture("k" + std::to_string(i), CaptureLog::Status::captured, std::nullopt));
    CaptureLog::shared().records = records;
    auto w = open();
    EXPECT_EQ(at(*w, "captures/header/note").text(), "40 dropped \u00B7 newest first");
    const auto keys = rowKeys(*w, "captures");
    ASSERT_EQ(keys.size(), 30u);
    EXPECT_EQ(keys.front(), "k34");

    struct Case {
        const char* name;
        CaptureLog::Record record;
        const char* marker;
        const char* markerColor;
        std::optional<std::string> reason;
        const char* sample;
    };
    const Case cases[] = {
        {"dropped with a reason", capture("a", CaptureLog::Status::dropped, "too-short"), "\u2717", "red", "too-short",
         "sample: sample text"},
        {"dropped without one", capture("b", CaptureLog::Status::dropped, std::nullopt, ""), "\u2717", "red",
         std::nullopt, "sample: (empty)"},
        {"captured never shows one", capture("c", CaptureLog::Status::captured, "sensitive"), "\u2713", "green",
         std::nullopt, "sample: sample text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureLog::shared().records = {c.record};
        w->settle();
        const std::string row = "captures/rows/" + c.record.id + "/";
        EXPECT_EQ(at(*w, row + "line/marker").text(), c.marker);
        EXPECT_EQ(node(*w, row + "line/marker").prop("color"), c.markerColor);
        EXPECT_EQ(at(*w, row + "line/source").text(), "clipboard \u00B7 com.apple.Safari");
        EXPECT_EQ(has(*w, row + "line/reason"), c.reason.has_value());
        if (c.reason) {
            EXPECT_EQ(at(*w, row + "line/reason").text(), *c.reason);
            EXPECT_EQ(node(*w, row + "line/reason").prop("color"), "orange");
        }
        EXPECT_EQ(at(*w, row + "line/chars").text(), "42 chars");
        EXPECT_EQ(at(*w, row + "sample").text(), c.sample);
    }
    at(*w, "captures/header/clear").click();
    EXPECT_TRUE(CaptureLog::shared().records().empty());
    EXPECT_EQ(at(*w, "captures/header/note").text(), "0 dropped \u00B7 newest first");
}

TEST_F(DebugLogSectionsTest, EventAndHistoryLinesFollowTheirCuts)
{
    struct EventCase {
        BehaviorEvent::Kind kind;
        std::string text;
        std::string line;
    };
    const std::string ninety(90, 'w');
    const EventCase events[] = {
        {BehaviorEvent::Kind::docContext, "line one\nline two", "[docContext] line one line two"},
        {BehaviorEvent::Kind::browserView, ninety + "cut", "[browserView] " + ninety},
        // The newline becomes a space before the cut: the cut counts it.
        {BehaviorEvent::Kind::search, std::string(89, 's') + "\nx", "[search] " + std::string(89, 's') + " "},
        {BehaviorEvent::Kind::profile, "", "[profile] "},
    };
    for (const EventCase& c : events) {
        BehaviorEvent event;
        event.kind = c.kind;
        event.text = c.text;
        EXPECT_EQ(DebugView::eventLine(event), c.line);
    }

    struct HistoryCase {
        const char* outcome;
        const char* marker;
    };
    const HistoryCase outcomes[] = {
        {"accepted-word", "\u2713"}, {"accepted-phrase", "\u2713"}, {"dismissed", "\u2717"},
        {"shown", "\u00B7"},         {"ignored", "\u00B7"},
    };
    for (const HistoryCase& c : outcomes) {
        PredictionRecord record;
        record.left = "abcdefghijklmnopqrstuvwxyz0123456789";
        record.suggestion = "next";
        record.outcome = c.outcome;
        EXPECT_EQ(DebugView::historyLine(record),
                  std::string(c.marker) + " \u201C\u2026ijklmnopqrstuvwxyz0123456789\u201D \u2192 \u201Cnext\u201D")
            << c.outcome;
    }
    PredictionRecord multiline;
    multiline.left = "Dear Ann,\nIt was";
    multiline.suggestion = " a\ngreat";
    EXPECT_EQ(DebugView::historyLine(multiline), "\u00B7 \u201C\u2026Dear Ann, It was\u201D \u2192 \u201C a great\u201D")
        << "one line per record";
}

TEST_F(DebugLogSectionsTest, TheEventLogShowsNewestFirstAndPausesLogging)
{
    auto& store = BehaviorStore::shared();
    auto w = open();
    EXPECT_EQ(blockText(*w, "events"), "(no events yet)");
    EXPECT_EQ(node(*w, "events/block/scroll").prop("height"), "200");

    std::vector<BehaviorEvent> events;
    for (int i = 0; i < 35; ++i) {
        BehaviorEvent event;
        event.t = WallTime(std::chrono::seconds(i + 1));
        event.kind = BehaviorEvent::Kind::appFocus;
        event.text = "app " + std::to_string(i);
        events.push_back(event);
    }
    store.events = events;
    w->settle();
    const std::string block = blockText(*w, "events");
    EXPECT_TRUE(block.starts_with("[appFocus] app 34\n[appFocus] app 33\n")) << block;
    EXPECT_TRUE(block.ends_with("\n[appFocus] app 5")) << "30 lines: " << block;

    at(*w, "events/header/pause").click();
    EXPECT_FALSE(store.enabled());
    EXPECT_EQ(at(*w, "events/header/pause").text(), "Resume logging");
    EXPECT_EQ(at(*w, "events/header/paused").text(), "paused, nothing is being recorded");
    const auto before = CaptureLog::shared().records().size();
    store.log(BehaviorEvent::Kind::search, "com.google", "while paused nothing stays");
    EXPECT_EQ(store.events().size(), 35u);
    EXPECT_EQ(CaptureLog::shared().records().size(), before);

    at(*w, "events/header/pause").click();
    EXPECT_TRUE(store.enabled());
    EXPECT_FALSE(has(*w, "events/header/paused"));
    store.log(BehaviorEvent::Kind::search, "com.google", "resumed and recorded");
    w->settle();
    EXPECT_TRUE(blockText(*w, "events").starts_with("[search] ")) << blockText(*w, "events");

    at(*w, "events/header/wipe").click();
    EXPECT_TRUE(store.events().empty());
    EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
    EXPECT_EQ(blockText(*w, "events"), "(no events yet)");
}

TEST_F(DebugLogSectionsTest, TheHistoryExportsEveryRecordAndClears)
{
    auto& history = PredictionHistory::shared();
    auto w = open();
    EXPECT_FALSE(at(*w, "history/header/export").enabled());
    EXPECT_EQ(blockText(*w, "history"), "(no predictions yet, type somewhere)");

    std::vector<PredictionRecord> records;
    for (int i = 0; i < 45; ++i) {
        PredictionRecord r;
        r.id = "h" + std::to_string(i);
        r.left = "typed " + std::to_string(i);
        r.suggestion = "s" + std::to_string(i);
        records.push_back(r);
    }
    history.records = records;
    w->settle();
    const std::string block = blockText(*w, "history");
    EXPECT_TRUE(block.starts_with("\u00B7 \u201C\u2026typed 44\u201D \u2192 \u201Cs44\u201D\n")) << block;
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 39) << "40 lines";

    at(*w, "history/header/export").click();
    const auto revealed = platform->desktop->revealedFiles();
    ASSERT_EQ(revealed.size(), 1u);
    std::ifstream in(revealed.front());
    std::string line;
    int lines = 0;
    while (std::getline(in, line))
        ++lines;
    EXPECT_EQ(lines, 45) << "every record, not only the lines shown";

    at(*w, "history/header/clear").click();
    EXPECT_TRUE(history.records().empty());
    EXPECT_FALSE(at(*w, "history/header/export").enabled());
}

TEST_F(DebugLogSectionsTest, TheDiagnosticLogShowsSixtyLinesNewestLastAndCopiesAllOfThem)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i)
        lines.push_back("line " + std::to_string(i));
    DebugLog::shared().lines = lines;
    pasteboard().copyString("what the user had");
    auto w = open();
    const std::string block = blockText(*w, "logs");
    EXPECT_TRUE(block.starts_with("line 340\n")) << block.substr(0, 40);
    EXPECT_TRUE(block.ends_with("\nline 399"));
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 59);

    at(*w, "logs/header/copy").click();
    const auto copied = pasteboard().string(PasteboardType::string);
    ASSERT_TRUE(copied);
    EXPECT_EQ(std::count(copied->begin(), copied->end(), '\n'), 399) << "all 400 lines";
    EXPECT_TRUE(copied->starts_with("line 0\n"));
    EXPECT_TRUE(copied->ends_with("line 399"));
    EXPECT_EQ(pasteboard().items().size(), 1u) << "what was there before is gone";
    // The log quotes typed text: the copy is marked so that clipboard context never takes it in.
    EXPECT_TRUE(pasteboard().data(TextInserter::autoGeneratedType));

    at(*w, "logs/header/clear").click();
    t.loop.runPending();
    w->settle();
    EXPECT_EQ(blockText(*w, "logs"), "");
    EXPECT_EQ(at(*w, "logs/title").text(), "LOGS (0)");
}

TEST_F(DebugLogSectionsTest, TheActivityStreamShowsIconAndLineNewestFirstAndWipes)
{
    auto& stream = ActivityStream::shared();
    auto w = open();
    EXPECT_EQ(at(*w, "activity/empty").text(), "(browse / type, your activity narrates here)");
    stream.noteCorrection("teh", "the");
    stream.notePrediction("Meet me at", "the station");
    w->settle();
    const auto keys = rowKeys(*w, "activity");
    ASSERT_EQ(keys.size(), 2u);
    const auto& newest = stream.entries().back();
    EXPECT_EQ(keys.front(), newest.id);
    EXPECT_EQ(at(*w, "activity/rows/" + newest.id + "/icon").text(), newest.icon);
    EXPECT_EQ(at(*w, "activity/rows/" + newest.id + "/line").text(), newest.line);
    EXPECT_EQ(node(*w, "activity/rows/" + newest.id + "/line").prop("lineLimit"), "2");

    at(*w, "activity/header/clear").click();
    EXPECT_TRUE(stream.entries().empty());
    EXPECT_TRUE(has(*w, "activity/empty"));
}

} // namespace
} // namespace veln::ui
