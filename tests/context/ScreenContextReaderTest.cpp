// Screen capture and recognition: tier sizes, window choice, permission, the line order,
// cleaning, the character cap, the recognition queue, and one real capture read by Tesseract.
#include "context/ScreenContextReader.h"
#include "context/TextRecognitionQueue.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/FileFormatPlatform.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimScreenCapture.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <sstream>

namespace veln {
namespace {

class ScreenContextReaderTest : public ::testing::Test {
protected:
    ScreenContextReaderTest()
        : platform(test::simulatedPlatformReadingFiles())
        , scoped(platform)
        , desktop(*platform->desktop)
        , capture(*desktop.screenCapture())
        , recognizer(std::static_pointer_cast<sim::ScriptedTextRecognizer>(platform->textRecognizer))
        , reader([this] { return tier; })
    {
        TextRecognitionQueue::resetShared();
        recognizer->answer({sim::observation("Quarterly report", 0.1, 0.8)});
    }
    ~ScreenContextReaderTest() override
    {
        recognizer->openGate();
        TextRecognitionQueue::resetShared();
    }

    std::optional<std::string> captureText()
    {
        // Real recognition takes seconds under the sanitizers on a loaded machine; the answer is
        // shared so that a late one never writes into a finished test.
        auto answer = std::make_shared<std::optional<std::optional<std::string>>>();
        reader.captureAndOCR([answer](std::optional<std::string> text) { *answer = std::move(text); });
        EXPECT_TRUE(loop.loop.runUntil([&] { return answer->has_value(); }, Millis(120000))) << "no answer";
        return answer->value_or(std::nullopt);
    }

    test::TestLoop loop;
    std::shared_ptr<sim::SimPlatform> platform;
    ScopedPlatform scoped;
    sim::Desktop& desktop;
    sim::SimScreenCapture& capture;
    std::shared_ptr<sim::ScriptedTextRecognizer> recognizer;
    ModelChoice tier = ModelChoice::varo;
    ScreenContextReader reader;
};

TEST_F(ScreenContextReaderTest, RenderSizesFollowTheTier)
{
    EXPECT_EQ(ScreenContextReader::renderSize(1440, 900, 768), std::make_pair(768, 480));
    EXPECT_EQ(ScreenContextReader::renderSize(3000, 2000, 512), std::make_pair(512, 341));
    EXPECT_EQ(ScreenContextReader::renderSize(400, 300, 768), std::make_pair(400, 300)) << "never enlarged";
    EXPECT_EQ(ScreenContextReader::renderSize(5000, 2, 512), std::make_pair(512, 1)) << "at least one pixel";
    EXPECT_EQ(ScreenContextReader::renderSize(0, 0, 512), std::make_pair(0, 0));

    const auto pid = desktop.launchApp("com.example.Notes", "Notes");
    desktop.addWindow(pid, "Notes", Rect(0, 0, 1440, 900));
    desktop.activateApp(pid);
    ASSERT_TRUE(captureText());
    ASSERT_EQ(capture.requests().size(), 1u);
    EXPECT_EQ(capture.requests()[0].configuration.width, 768);
    EXPECT_EQ(capture.requests()[0].configuration.height, 480);
    EXPECT_EQ(recognizer->images().at(0).width, 768) << "captured at the reduced size, not shrunk afterwards";
    EXPECT_EQ(reader.maxChars(), 800);

    desktop.setScreens({Screen{Rect(0, 0, 3000, 2000), Rect(0, 0, 3000, 1975)}});
    desktop.quitApp(pid);
    tier = ModelChoice::zuvo;
    ASSERT_TRUE(captureText());
    ASSERT_EQ(capture.requests().size(), 2u);
    EXPECT_EQ(capture.requests()[1].kind, sim::SimScreenCapture::Kind::display);
    EXPECT_EQ(capture.requests()[1].configuration.width, 512);
    EXPECT_EQ(capture.requests()[1].configuration.height, 341);
    EXPECT_EQ(reader.maxChars(), 650);
    EXPECT_EQ(reader.profile().screenshotResolution, 512);
}

TEST_F(ScreenContextReaderTest, ChoosesTheLargestWindowOfTheFrontmostApplication)
{
    const auto notes = desktop.launchApp("com.example.Notes", "Notes");
    const auto other = desktop.launchApp("com.example.Other", "Other");
    const auto own = desktop.launchApp("app.tarno.Tarno", "Veln");
    desktop.addWindow(other, "", Rect(0, 0, 1400, 880));
    desktop.addWindow(notes, "", Rect(0, 0, 1000, 500));  // 500 000
    desktop.addWindow(notes, "", Rect(0, 0, 1000, 800));  // 800 000: chosen
    desktop.addWindow(notes, "", Rect(0, 0, 800, 1000));  // 800 000, listed later
    desktop.addWindow(own, "", Rect(0, 0, 1440, 900));
    auto windowOf = [&](std::size_t request) { return *desktop.windowElement(capture.requests().at(request).id)->frame; };

    desktop.activateApp(notes);
    ASSERT_TRUE(captureText());
    EXPECT_EQ(capture.requests().back().kind, sim::SimScreenCapture::Kind::window);
    EXPECT_EQ(windowOf(0), Rect(0, 0, 800, 1000)) << "the window list runs front to back; the first of equals wins";

    // This program in front: none of its windows, nor other apps', qualify; the display is captured.
    desktop.activateApp(own);
    ASSERT_TRUE(captureText());
    EXPECT_EQ(capture.requests().back().kind, sim::SimScreenCapture::Kind::display);
}

TEST_F(ScreenContextReaderTest, WindowChoiceEdges)
{
    const auto thin = desktop.launchApp("com.example.Thin", "Thin");
    const auto other = desktop.launchApp("com.example.Other", "Other");
    desktop.addWindow(thin, "", Rect(0, 0, 100, 800));
    desktop.addWindow(thin, "", Rect(0, 0, 800, 100));
    desktop.addWindow(other, "", Rect(0, 0, 300, 300));

    desktop.activateApp(thin);
    ASSERT_TRUE(captureText());
    EXPECT_EQ(capture.requests().back().kind, sim::SimScreenCapture::Kind::display) << "100 points is not more than 100";

    desktop.quitApp(thin);
    ASSERT_FALSE(desktop.frontmostApplication());
    ASSERT_TRUE(captureText());
    EXPECT_EQ(capture.requests().back().kind, sim::SimScreenCapture::Kind::window) << "no frontmost app: size alone";

    capture.setWindowCaptureFails(true);
    ASSERT_TRUE(captureText());
    EXPECT_EQ(capture.requests().back().kind, sim::SimScreenCapture::Kind::display) << "a failed window capture falls back";
    capture.setDisplayCaptureFails(true);
    EXPECT_EQ(captureText(), std::nullopt);
}

TEST_F(ScreenContextReaderTest, WithoutPermissionNothingIsCaptured)
{
    capture.setAccessGranted(false);
    EXPECT_EQ(captureText(), std::nullopt);
    EXPECT_TRUE(capture.requests().empty());
    EXPECT_EQ(capture.contentRequests(), 0);
    EXPECT_EQ(capture.accessRequests(), 0) << "the reader never asks";
    EXPECT_EQ(recognizer->callCount(), 0);
}

TEST_F(ScreenContextReaderTest, CleanedTextIsCutToTheTiersLength)
{
    std::string line(90, 'a');
    std::vector<TextObservation> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(sim::observation(line, 0.1, 0.9 - 0.05 * i));
    recognizer->answer(lines); // 10 lines of 90 + 9 line feeds = 909 characters
    tier = ModelChoice::drume;
    EXPECT_EQ(captureText()->size(), 909u);
    tier = ModelChoice::varo;
    EXPECT_EQ(captureText()->size(), 800u);

    recognizer->answer({sim::observation("File", 0.1, 0.5), sim::observation("x", 0.1, 0.4)});
    EXPECT_EQ(captureText(), std::nullopt) << "nothing left after cleaning";
    recognizer->fail();
    EXPECT_EQ(captureText(), std::nullopt);
}

TEST(ScreenContextReaderOrderTest, TopToBottomThenLeftToRight)
{
    std::vector<TextObservation> lines{
        sim::observation("right", 0.6, 0.500, 0.2, 0.02),
        sim::observation("lower", 0.0, 0.300, 0.2, 0.02),
        sim::observation("left", 0.1, 0.485, 0.2, 0.02),
        sim::observation("higher far right", 0.9, 0.530, 0.2, 0.02),
    };
    ScreenContextReader::orderLines(lines);
    std::vector<std::string> order;
    for (const auto& l : lines)
        order.push_back(l.candidates.front());
    EXPECT_EQ(order, (std::vector<std::string>{"higher far right", "left", "right", "lower"}));

    // A chain of lines each within the tolerance of the next is not a strict weak ordering: the
    // order must still be a permutation, whatever it is.
    std::vector<TextObservation> chain;
    for (int i = 0; i < 200; ++i)
        chain.push_back(sim::observation(std::to_string(i), (i * 37 % 100) / 100.0, 0.5 + 0.015 * (i % 7) - 0.01 * (i % 3)));
    ScreenContextReader::orderLines(chain);
    std::set<std::string> seen;
    for (const auto& l : chain)
        seen.insert(l.candidates.front());
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ScreenContextReaderCleanTest, Lines)
{
    EXPECT_EQ(ScreenContextReader::cleanOCR("\u2022 Explorer\n\u25B8 src\nTotal: 42\nOK\nx\n$"), "src\nTotal: 42\nOK");
    struct Case {
        const char* line;
        const char* kept;
    } cases[] = {
        {"\u2014 Settings", ""},
        {"Settings 2", "Settings 2"},
        {"a.", ""},
        {"\u20AC5", "\u20AC5"},
        {"42", "42"},
        {"FILE", ""},
        {"File Edit", "File Edit"},
        {"  \t\u00BB \u00BB  Next steps \t", "Next steps"},
        {"> < quoted", "quoted"},
        {"debug console", ""},
        {"cliphoard", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ScreenContextReader::cleanOCR(c.line), c.kept);
    }
    EXPECT_EQ(ScreenContextReader::cleanOCR("\n\nHello there\n\n"), "Hello there");
}

TEST_F(ScreenContextReaderTest, AtMostOneRecognitionInFlight)
{
    recognizer->closeGate();
    std::vector<std::string> answers;
    for (int i = 0; i < 3; ++i)
        ScreenContextReader::ocr(BitmapImage(10, 10), [&](std::string text) { answers.push_back(std::move(text)); });
    ASSERT_TRUE(loop.loop.runUntil([&] { return !answers.empty(); })) << "the third request is turned away at once";
    EXPECT_EQ(answers, std::vector<std::string>{""});
    EXPECT_LE(recognizer->callsInside(), 1);
    recognizer->openGate();
    ASSERT_TRUE(loop.loop.runUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[1], "Quarterly report");
    EXPECT_EQ(answers[2], "Quarterly report");
    EXPECT_EQ(recognizer->callCount(), 2);
}

TEST_F(ScreenContextReaderTest, LargeImagesAreShrunkBeforeRecognition)
{
    // Shrinking a 5K image takes seconds under the sanitizers on a loaded machine; the answer is
    // shared so that a late one never writes into a finished test.
    auto answer = std::make_shared<std::optional<std::string>>();
    ScreenContextReader::ocr(BitmapImage(5120, 2880), [answer](std::string text) { *answer = std::move(text); });
    ASSERT_TRUE(loop.loop.runUntil([&] { return answer->has_value(); }, Millis(120000)));
    EXPECT_LE(recognizer->images().at(0).pixelCount(), ScreenContextReader::kMaxOcrPixels);
}

// The real path: a simulated window drawn with a real font, captured and read by Tesseract.
TEST_F(ScreenContextReaderTest, TesseractReadsACapturedWindow)
{
    platform->textRecognizer = std::make_shared<linux_platform::TesseractTextRecognizer>();
    const auto pid = desktop.launchApp("com.example.Notes", "Notes");
    auto window = desktop.addWindow(pid, "Harbour notes", Rect(100, 100, 900, 600));
    sim::FieldOptions area;
    area.role = "AXTextArea";
    area.fontSize = 18;
    desktop.addTextField(window, Rect(120, 150, 860, 400),
                         "The crane hire for the north quay\nstarts on Friday morning\nBudget review with Ann at 10", area);
    desktop.activateApp(pid);
    tier = ModelChoice::drume;
    const auto text = captureText();
    ASSERT_TRUE(text);
    std::istringstream words("The crane hire for the north quay starts on Friday morning Budget review with Ann at 10");
    std::string word;
    int missing = 0;
    while (words >> word)
        missing += text->find(word) == std::string::npos ? 1 : 0;
    EXPECT_LE(missing, 1) << *text;
    EXPECT_LT(text->find("crane"), text->find("Budget")) << "top to bottom";
}

} // namespace
} // namespace veln
