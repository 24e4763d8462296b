// The window's frame, its building blocks, the once-a-second refresh and the state sections.
#include "DebugFixture.h"

#include "base/Text.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/CaptureLog.h"
#include "context/ContextStore.h"
#include "context/TextRecognitionQueue.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "base/DebugLog.h"
#include "platform/sim/SimScreenCapture.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

namespace veln::ui {
namespace {

using test::DebugFixture;
using test::imageData;

struct DebugViewTest : DebugFixture {
    static std::string blockText(ViewDriver& w, const std::string& block)
    {
        return at(w, block + "/scroll/text").text();
    }
    static std::string blockHeight(ViewDriver& w, const std::string& block)
    {
        return node(w, block + "/scroll").prop("height");
    }
};

TEST_F(DebugViewTest, TheWindowHasItsSizesHeaderAndTwelveSectionsInOrder)
{
    auto w = open();
    const Node& root = w->tree();
    EXPECT_EQ(root.kind, NodeKind::scroll);
    EXPECT_EQ(root.prop("minWidth"), "600");
    EXPECT_EQ(root.prop("idealWidth"), "640");
    EXPECT_EQ(root.prop("minHeight"), "760");
    EXPECT_EQ(root.prop("idealHeight"), "860");
    EXPECT_EQ(root.prop("maxHeight"), "inf");
    EXPECT_EQ(root.prop("indicators"), "true");
    EXPECT_EQ(at(*w, "header/title").text(), "Veln Debug");
    EXPECT_EQ(at(*w, "header/subtitle").text(),
              "Live view of everything the model is fed. Use it to confirm capture and tune behaviour.");

    std::vector<std::string> order;
    for (const Node& child : root.children.at(0).children)
        order.push_back(child.id.substr(child.id.rfind('/') + 1));
    EXPECT_EQ(order, (std::vector<std::string>{"header", "activity", "predictions", "captures", "profile", "events",
                                               "status", "clipboard", "screen", "assembled", "lastPrediction",
                                               "history", "logs"}));
}

TEST_F(DebugViewTest, TitlesAreUpperCasedAndCountTheWholeStore)
{
    for (int i = 0; i < 100; ++i)
        PredictionLog::shared().add(PredictionLog::Record::make("app", "typed", "", "p" + std::to_string(i), "m", 1));
    for (int i = 0; i < 45; ++i)
        ActivityStream::shared().noteCorrection("teh" + std::to_string(i), "the");
    std::vector<CaptureLog::Record> captures(31);
    for (std::size_t i = 0; i < captures.size(); ++i)
        captures[i].id = "c" + std::to_string(i);
    CaptureLog::shared().records = captures;
    std::vector<BehaviorEvent> events(3);
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i].t = WallTime(std::chrono::seconds(i + 1));
    BehaviorStore::shared().events = events;
    auto rec = [](std::string outcome) {
        PredictionRecord r;
        r.outcome = std::move(outcome);
        return r;
    };
    PredictionHistory::shared().records = {rec("accepted-word"), rec("shown"), rec("accepted-phrase"), rec("dismissed")};
    DebugLog::shared().lines = std::vector<std::string>(7, "line");

    auto w = open();
    struct Case {
        const char* section;
        const char* title;
    };
    const Case cases[] = {
        {"activity", "ACTIVITY STREAM, WHAT'S HAPPENING (45)"},
        {"predictions", "LIVE PREDICTIONS (100), TYPED \u2192 PREDICTED, WITH THE BRIEF"},
        {"captures", "CAPTURE LOG (PER SOURCE) (31), CAPTURED VS DROPPED, WITH REASON"},
        {"profile", "PROFILE BUILDING (CONTEXT GRAPH)"},
        {"events", "EVENT LOG, PERSONAL CONTEXT GRAPH (3)"},
        {"status", "STATUS"},
        {"clipboard", "CLIPBOARD"},
        {"screen", "ON SCREEN / WEBPAGE (OCR)"},
        {"assembled", "ASSEMBLED CONTEXT \u2192 MODEL"},
        {"lastPrediction", "LAST PREDICTION"},
        {"history", "PREDICTION HISTORY (4 SHOWN \u00B7 2 ACCEPTED)"},
        {"logs", "LOGS (7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        const Node& title = node(*w, std::string("content/") + c.section + "/title");
        EXPECT_EQ(title.prop("text"), c.title) << "upper-cased in the tree itself, not by the page";
        EXPECT_EQ(title.prop("font"), "caption2");
        EXPECT_EQ(title.prop("weight"), "semibold");
        EXPECT_EQ(title.prop("color"), "secondary");
    }
    // Only the newest 25 of the 100 requests are rows, and 30 of the 45 activity lines.
    EXPECT_EQ(node(*w, "predictions/rows").children.size(), 25u);
    EXPECT_EQ(node(*w, "activity/rows").children.size(), 30u);
    // Non-ASCII letters are upper-cased too; the frame never changes other characters.
    std::function<std::string(const Element&)> firstText = [&](const Element& e) -> std::string {
        if (e.kind() == NodeKind::text)
            return e.props().at("text");
        for (const Element& child : e.children())
            if (auto found = firstText(child); !found.empty())
                return found;
        return {};
    };
    EXPECT_EQ(firstText(DebugView::section("stra\u00DFe \u2192 caf\u00E9 42", ui::EmptyView())), "STRASSE \u2192 CAF\u00C9 42");
}

TEST_F(DebugViewTest, AMonospacedBlockIsAsHighAsItsTextWithinItsBounds)
{
    struct Case {
        std::string text;
        std::optional<double> height;
        double expected;
    };
    const std::string e = "e\u0301"; // one character of two code points
    std::string decomposed;
    for (int i = 0; i < 200; ++i)
        decomposed += e;
    const Case cases[] = {
        {"", std::nullopt, 40},
        {std::string(128, 'a'), std::nullopt, 40},
        {std::string(129, 'a'), std::nullopt, 40.3125},
        {std::string(200, 'a'), std::nullopt, 62.5},
        {decomposed, std::nullopt, 62.5},
        {std::string(703, 'a'), std::nullopt, 219.6875},
        {std::string(704, 'a'), std::nullopt, 220},
        {std::string(5000, 'a'), std::nullopt, 220},
        {"", 200.0, 200},
        {std::string(5000, 'a'), 200.0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << text::graphemeCount(c.text) << " chars, height " << c.height.value_or(-1));
        EXPECT_DOUBLE_EQ(DebugView::monoBlockHeight(c.text, c.height), c.expected);
    }
    // The block scrolls inside that height, padded and on its background.
    const Element block = DebugView::monoBlock(std::string(200, 'a'));
    EXPECT_EQ(block.props().at("padTop"), "10");
    EXPECT_EQ(block.props().at("radius"), "8");
    EXPECT_EQ(block.children().at(0).kind(), NodeKind::scroll);
    EXPECT_EQ(block.children().at(0).props().at("height"), "62.5");
}

TEST_F(DebugViewTest, TheRefreshReadsThePasteboardOnAppearingAndEverySecond)
{
    pasteboard().copyString("before opening");
    auto w = open();
    EXPECT_EQ(blockText(*w, "clipboard/text"), "before opening") << "read at once on appearing";
    EXPECT_EQ(at(*w, "clipboard/textCaption").text(), "Text (14 chars):");

    pasteboard().copyString("copied later");
    w->advance(Millis(999));
    EXPECT_EQ(blockText(*w, "clipboard/text"), "before opening");
    w->advance(Millis(1));
    EXPECT_EQ(blockText(*w, "clipboard/text"), "copied later");

    // The assembled context and the lexicon come with the same refresh.
    ContextStore::shared().add(ContextItem::make(SnippetKind::clipboard, "alpha"));
    ContextStore::shared().add(ContextItem::make(SnippetKind::content, "beta"));
    EXPECT_EQ(blockText(*w, "assembled/text"), "(no ambient context)");
    w->advance(Millis(1000));
    EXPECT_EQ(blockText(*w, "assembled/text"), "beta\n---\nalpha");

    // Closing drops the view and its state; a new one starts empty and refreshes at once.
    pasteboard().clearContents();
    w.reset();
    t.loop.runPending();
    auto again = open();
    EXPECT_EQ(at(*again, "clipboard/empty").text(), "(clipboard empty / not text)");
    EXPECT_EQ(blockText(*again, "assembled/text"), "beta\n---\nalpha");
}

TEST_F(DebugViewTest, TheAssembledContextKeepsWhatFitsInSixHundredCharacters)
{
    ContextStore::shared().add(ContextItem::make(SnippetKind::clipboard, std::string(300, 'c')));
    ContextStore::shared().add(ContextItem::make(SnippetKind::content, std::string(400, 'd')));
    auto w = open();
    EXPECT_EQ(blockText(*w, "assembled/text"), std::string(400, 'd')) << "the second item would pass 600";
}

TEST_F(DebugViewTest, TheClipboardSectionShowsTextImageAndRecognisedText)
{
    // A long text: the caption counts all of it, the block shows the first 600 characters.
    pasteboard().copyString(std::string(1000, 'x'));
    auto w = open();
    EXPECT_EQ(at(*w, "clipboard/textCaption").text(), "Text (1000 chars):");
    EXPECT_EQ(blockText(*w, "clipboard/text"), std::string(600, 'x'));
    EXPECT_EQ(blockHeight(*w, "clipboard/text"), "187.5");
    EXPECT_FALSE(has(*w, "clipboard/empty"));

    // Text and image together; TIFF data wins over PNG.
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::string), "caption"},
                                       {std::string(PasteboardType::png), imageData(10, 10)},
                                       {std::string(PasteboardType::tiff), imageData(300, 200)}}}});
    w->advance(Millis(1000));
    EXPECT_EQ(blockText(*w, "clipboard/text"), "caption");
    EXPECT_EQ(at(*w, "clipboard/imageCaption").text(), "Image on clipboard: 300\u00D7200");
    EXPECT_EQ(node(*w, "clipboard/image").prop("height"), "120") << "at most 120 points high";
    EXPECT_EQ(node(*w, "clipboard/image").prop("width"), "180");
    // The preview is the image shrunk to that size, as PNG ("png:180x120" in base64).
    EXPECT_EQ(node(*w, "clipboard/image").prop("png"), "cG5nOjE4MHgxMjA=");

    // Recognition: an image without text says so.
    recognizer().answer({});
    at(*w, "clipboard/ocr").click();
    t.loop.runUntil([&] { return has(*w, "clipboard/ocrText"); });
    EXPECT_EQ(blockText(*w, "clipboard/ocrText"), "(no text recognised)");
    recognizer().answer({sim::observation("Total 42", 0.1, 0.9)});
    at(*w, "clipboard/ocr").click();
    t.loop.runUntil([&] { w->settle(); return blockText(*w, "clipboard/ocrText") == "Total 42"; });

    // Another image keeps the recognised text until recognition runs again…
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::png), imageData(40, 20)}}}});
    w->advance(Millis(1000));
    EXPECT_EQ(at(*w, "clipboard/imageCaption").text(), "Image on clipboard: 40\u00D720");
    EXPECT_EQ(node(*w, "clipboard/image").prop("height"), "20") << "never enlarged";
    EXPECT_EQ(node(*w, "clipboard/image").prop("png"), "cG5nOjQweDIw");
    EXPECT_EQ(blockText(*w, "clipboard/ocrText"), "Total 42");
    // …and data that does not decode clears both.
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::png), "not an image"}}}});
    w->advance(Millis(1000));
    EXPECT_FALSE(has(*w, "clipboard/image"));
    EXPECT_FALSE(has(*w, "clipboard/ocrText"));
    EXPECT_EQ(at(*w, "clipboard/empty").text(), "(clipboard empty / not text)");

    SettingsStore::shared().useClipboardContext = true;
    w->settle();
    EXPECT_EQ(at(*w, "clipboard/footnote").text(),
              "Clipboard context is ON, recent clipboard text is fed to the model.");
}

TEST_F(DebugViewTest, ACopiedImageIsDrawnAtMostOneHundredTwentyHighAndAsWideAsTheColumn)
{
    struct Case {
        int width, height;
        Size shown;
    };
    const Case cases[] = {
        {300, 200, {180, 120}}, {40, 20, {40, 20}},     {120, 120, {120, 120}},
        {5000, 100, {576, 11}}, {576, 1000, {69, 120}}, {0, 10, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugView::previewSize(c.width, c.height), c.shown) << c.width << "x" << c.height;
}

TEST_F(DebugViewTest, ConcealedAndAutoGeneratedPasteboardsAreNeverShownNorRecognised)
{
    for (const std::string_view mark : {PasteboardType::concealed, PasteboardType::autoGenerated}) {
        SCOPED_TRACE(mark);
        pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::string), "hunter2"},
                                           {std::string(PasteboardType::tiff), imageData(30, 30)},
                                           {std::string(mark), ""}}}});
        auto w = open();
        EXPECT_EQ(at(*w, "clipboard/concealed").text(), "(concealed)");
        EXPECT_FALSE(w->exists(byText("hunter2")));
        EXPECT_FALSE(has(*w, "clipboard/text"));
        EXPECT_FALSE(has(*w, "clipboard/image"));
        EXPECT_FALSE(has(*w, "clipboard/ocr"));
        EXPECT_TRUE(has(*w, "clipboard/footnote"));
    }

    // An image copied before a concealed copy is not recognised once the pasteboard is concealed,
    // even when the button is pressed before the next refresh saw it.
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::tiff), imageData(30, 30)}}}});
    auto w = open();
    recognizer().answer({sim::observation("secret", 0.1, 0.9)});
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::string), "hunter2"},
                                       {std::string(PasteboardType::concealed), ""}}}});
    at(*w, "clipboard/ocr").click();
    t.loop.runPending();
    w->settle();
    EXPECT_EQ(recognizer().callCount(), 0);
    EXPECT_EQ(at(*w, "clipboard/concealed").text(), "(concealed)");
}

TEST_F(DebugViewTest, OnlyTheLatestRecognitionWritesItsResult)
{
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::png), imageData(50, 50)}}}});
    auto w = open();
    recognizer().on([](const BitmapImage& image) {
        return std::vector<TextObservation>{sim::observation("width " + std::to_string(image.width), 0.1, 0.9)};
    });

    // The image leaves the pasteboard while it is being read: its text never shows.
    recognizer().closeGate();
    at(*w, "clipboard/ocr").click();
    t.loop.runUntil([&] { return recognizer().callsInside() == 1; });
    pasteboard().clearContents();
    w->advance(Millis(1000));
    recognizer().openGate();
    t.loop.runUntil([&] { return TextRecognitionQueue::shared().pending() == 0; });
    w->settle();
    EXPECT_FALSE(has(*w, "clipboard/ocrText"));

    // Another image is copied while the first is being read: the first's text is not shown for it.
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::png), imageData(50, 50)}}}});
    w->advance(Millis(1000));
    recognizer().closeGate();
    at(*w, "clipboard/ocr").click();
    t.loop.runUntil([&] { return recognizer().callsInside() == 1; });
    pasteboard().copy({PasteboardItem{{{std::string(PasteboardType::png), imageData(70, 70)}}}});
    w->advance(Millis(1000));
    recognizer().openGate();
    t.loop.runUntil([&] { return TextRecognitionQueue::shared().pending() == 0; });
    w->settle();
    EXPECT_FALSE(has(*w, "clipboard/ocrText"));

    // Pressed twice: the block ends with the second request's answer, and the first never
    // overwrites it.
    recognizer().closeGate();
    at(*w, "clipboard/ocr").click();
    t.loop.runUntil([&] { return recognizer().callsInside() == 1; });
    recognizer().on([](const BitmapImage&) { return std::vector<TextObservation>{sim::observation("second", 0.1, 0.9)}; });
    at(*w, "clipboard/ocr").click();
    recognizer().openGate();
    t.loop.runUntil([&] { return TextRecognitionQueue::shared().pending() == 0; });
    w->settle();
    EXPECT_EQ(blockText(*w, "clipboard/ocrText"), "second");
}

TEST_F(DebugViewTest, TheStatusRowsShowSwitchesPermissionsAndModel)
{
    auto& settings = SettingsStore::shared();
    auto& status = RuntimeStatus::shared();
    auto w = open();
    struct Case {
        std::function<void()> change;
        const char* row;
        const char* value;
    };
    const Case cases[] = {
        {[&] { status.modelState = RuntimeStatus::ModelState::error("disk full"); }, "model", "error: disk full"},
        {[&] { settings.enabled = false; }, "enabled", "no"},
        {[&] { settings.useClipboardContext = true; }, "clipboardContext", "on"},
        {[&] { settings.useScreenContext = true; }, "screenContext", "on"},
        {[&] { static_cast<sim::SimScreenCapture&>(*platform->screenCapture).setAccessGranted(false); },
         "screenRecording", "NOT granted"},
        {[&] { status.accessibilityGranted = false; }, "accessibility", "NOT granted"},
        {[&] { status.inputMonitoringGranted = false; }, "inputMonitoring", "NOT granted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        c.change();
        w->advance(Millis(1000));
        EXPECT_EQ(at(*w, std::string("status/") + c.row + "/value").text(), c.value);
    }
    EXPECT_EQ(at(*w, "status/inputMonitoring/key").text(), "Input Monitoring");
}

TEST_F(DebugViewTest, ProfileScreenAndLastPredictionShowTheirValuesOrPlaceholders)
{
    auto w = open();
    EXPECT_EQ(blockText(*w, "profile/profile"), "(empty, set it in the main window)");
    EXPECT_EQ(at(*w, "profile/corrections/value").text(), "0");
    EXPECT_EQ(at(*w, "profile/lexicon").text(), "(none yet, type, mistype+fix a word twice to teach it)");
    EXPECT_EQ(blockText(*w, "lastPrediction/text"), "(none yet)");

    SettingsStore::shared().userProfile = "   ";
    RuntimeStatus::shared().lastSuggestion = " next words";
    // Only clipboard and content items: the screen block keeps its placeholder.
    ContextStore::shared().add(ContextItem::make(SnippetKind::clipboard, "copied"));
    w->settle();
    EXPECT_EQ(blockText(*w, "profile/profile"), "   ") << "spaces are a value";
    EXPECT_EQ(blockText(*w, "lastPrediction/text"), " next words");
    EXPECT_NE(blockText(*w, "screen/text").find("(nothing captured yet"), std::string::npos);

    ContextStore::shared().setScreen("Quarterly report");
    w->settle();
    EXPECT_EQ(blockText(*w, "screen/text"), "On screen: Quarterly report");
}

TEST_F(DebugViewTest, CaptureScreenNowIsEnabledWithScreenContextAndCallsTheInstalledAction)
{
    int captures = 0;
    auto w = open();
    EXPECT_FALSE(at(*w, "screen/capture").enabled());
    SettingsStore::shared().useScreenContext = true;
    w->settle();
    at(*w, "screen/capture").click(); // nothing installed yet: nothing happens
    RuntimeStatus::shared().captureScreenNow = [&] { ++captures; };
    at(*w, "screen/capture").click();
    EXPECT_EQ(captures, 1);
}

} // namespace
} // namespace veln::ui
