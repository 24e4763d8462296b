// The clipboard watcher on the virtual clock: text and image copies, the markers it never reads,
// the length cap, the privacy filter and its diagnostic lines.
#include "context/ClipboardWatcher.h"
#include "context/TextRecognitionQueue.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "StoreFixture.h"
#include "platform/ImageCodec.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

class ClipboardWatcherTest : public test::StoreFixture {
protected:
    ClipboardWatcherTest()
        : board(*sim::SimPlatform::current().desktop->pasteboard())
        , recognizer(std::static_pointer_cast<sim::ScriptedTextRecognizer>(Platform::current().textRecognizer))
    {
        TextRecognitionQueue::resetShared();
        watcher.onCopy = [this](const std::string& text, const std::string& source) { copies.emplace_back(text, source); };
        notes = sim::SimPlatform::current().desktop->launchApp("com.example.Notes", "Notes");
        sim::SimPlatform::current().desktop->activateApp(notes);
    }
    ~ClipboardWatcherTest() override { TextRecognitionQueue::resetShared(); }

    void tick()
    {
        loop.loop.advance(Millis(1000));
        // Image recognition answers from the recognition thread.
        loop.loop.runUntil([] { return TextRecognitionQueue::shared().pending() == 0; });
        loop.loop.runPending();
    }

    std::vector<std::string> clipboardItems()
    {
        std::vector<std::string> out;
        for (const auto& item : ContextStore::shared().items())
            if (item.kind == SnippetKind::clipboard)
                out.push_back(item.text);
        return out;
    }
    std::vector<std::string> clipboardEvents()
    {
        std::vector<std::string> out;
        for (const auto& e : BehaviorStore::shared().events())
            if (e.kind == BehaviorEvent::Kind::clipboard)
                out.push_back(e.source + ": " + e.text);
        return out;
    }
    std::vector<std::string> logMessages()
    {
        loop.loop.runPending();
        std::vector<std::string> out;
        for (const auto& line : DebugLog::shared().lines())
            out.push_back(line.substr(line.find("  ") + 2));
        return out;
    }
    void copyWithImage(const std::string& text)
    {
        const auto png = Platform::current().images->encodePNG(BitmapImage(8, 8));
        PasteboardItem item;
        if (!text.empty())
            item.entries.emplace_back(std::string(PasteboardType::string), text);
        item.entries.emplace_back(std::string(PasteboardType::png), *png);
        board.copy({item});
    }

    sim::MemoryPasteboard& board;
    std::shared_ptr<sim::ScriptedTextRecognizer> recognizer;
    ClipboardWatcher watcher{ContextStore::shared(), BehaviorStore::shared()};
    std::vector<std::pair<std::string, std::string>> copies;
    std::int32_t notes = 0;
};

TEST_F(ClipboardWatcherTest, CopiedTextBecomesContext)
{
    watcher.start();
    board.copyString("  Meet at the north quay  \n");
    tick();
    EXPECT_EQ(clipboardItems(), std::vector<std::string>{"Meet at the north quay"});
    EXPECT_EQ(clipboardEvents(), std::vector<std::string>{"com.example.Notes: Meet at the north quay"});
    EXPECT_EQ(copies, (std::vector<std::pair<std::string, std::string>>{{"Meet at the north quay", "com.example.Notes"}}));
    EXPECT_EQ(logMessages(), std::vector<std::string>{"clipboard text: 22 chars"});

    // The same text again, later: a second accepted copy, one store item.
    tick();
    board.copyString("Meet at the north quay");
    tick();
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(clipboardItems().size(), 1u);
}

TEST_F(ClipboardWatcherTest, TwoCopiesWithinOneTickAreOneChange)
{
    watcher.start();
    board.copyString("first");
    board.copyString("second copy");
    tick();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].first, "second copy");
}

TEST_F(ClipboardWatcherTest, NothingBeforeStartOrAfterStop)
{
    board.copyString("copied while stopped");
    watcher.start();
    tick();
    tick();
    EXPECT_TRUE(copies.empty());
    watcher.stop();
    board.copyString("copied after stop");
    tick();
    EXPECT_TRUE(copies.empty());
    EXPECT_FALSE(watcher.isRunning());
}

// The clipboard switched off while a copied image is being read: its text is kept nowhere.
TEST_F(ClipboardWatcherTest, AnImageReadWhileStoppingIsDropped)
{
    watcher.start();
    recognizer->answer({sim::observation("Invoice total 42", 0.1, 0.8)});
    recognizer->closeGate();
    copyWithImage("");
    loop.loop.advance(Millis(1000));
    ASSERT_TRUE(loop.loop.runUntil([&] { return recognizer->callsInside() == 1; }));
    watcher.stop();
    recognizer->openGate();
    loop.loop.runUntil([] { return TextRecognitionQueue::shared().pending() == 0; });
    loop.loop.runPending();
    EXPECT_TRUE(clipboardItems().empty());
    EXPECT_TRUE(clipboardEvents().empty());
}

TEST_F(ClipboardWatcherTest, ConcealedAndAutoGeneratedPasteboardsAreNeverRead)
{
    watcher.start();
    for (std::string_view marker : {ClipboardWatcher::kConcealedType, ClipboardWatcher::kAutoGeneratedType}) {
        SCOPED_TRACE(std::string(marker));
        PasteboardItem item;
        item.entries.emplace_back(std::string(PasteboardType::string), "s3cret-passw0rd text");
        item.entries.emplace_back(std::string(PasteboardType::png), *Platform::current().images->encodePNG(BitmapImage(8, 8)));
        item.entries.emplace_back(std::string(marker), "");
        board.copy({item});
        tick();
    }
    EXPECT_TRUE(copies.empty());
    EXPECT_TRUE(clipboardItems().empty());
    EXPECT_TRUE(clipboardEvents().empty());
    EXPECT_TRUE(logMessages().empty());
    EXPECT_EQ(recognizer->callCount(), 0);
    EXPECT_EQ(watcher.lastChangeCount(), board.changeCount()) << "the change is consumed";
}

TEST_F(ClipboardWatcherTest, LengthCapAndPrivacySendToTheImage)
{
    recognizer->answer({sim::observation("Invoice total 42", 0.1, 0.8)});
    watcher.start();

    board.copyString(std::string(2000, 'a'));
    tick();
    EXPECT_EQ(copies.size(), 1u) << "2000 characters are accepted";

    copyWithImage(std::string(2001, 'b'));
    tick();
    copyWithImage("   \n ");
    tick();
    copyWithImage("my sort code is 12-34-56");
    tick();
    copyWithImage("");
    tick();
    EXPECT_EQ(copies.size(), 1u) << "images never call onCopy";
    EXPECT_EQ(recognizer->callCount(), 4);
    const auto events = clipboardEvents();
    ASSERT_EQ(events.size(), 2u) << "the store drops the repeats";
    EXPECT_EQ(events.back(), "clipboard: Copied image shows: Invoice total 42");
    EXPECT_EQ(clipboardItems().front(), "Copied image shows: Invoice total 42");
    EXPECT_EQ(logMessages().back(), "clipboard image OCR: 16 chars \u2014 Invoice total 42");

    // Over-long sensitive text without an image: nothing, and nothing logged.
    board.copyString(std::string(2001, 'c'));
    tick();
    EXPECT_EQ(recognizer->callCount(), 4);
}

TEST_F(ClipboardWatcherTest, ImageTextRulesAndCap)
{
    watcher.start();
    recognizer->answer({sim::observation("File", 0.1, 0.8), sim::observation("x", 0.1, 0.7)});
    copyWithImage("");
    tick();
    EXPECT_TRUE(clipboardItems().empty()) << "cleans to nothing";

    recognizer->answer({sim::observation("Your account number 12345678", 0.1, 0.8)});
    copyWithImage("");
    tick();
    EXPECT_TRUE(clipboardItems().empty()) << "sensitive image text";

    std::vector<TextObservation> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back(sim::observation(std::string(99, static_cast<char>('a' + i % 26)), 0.1, 0.95 - 0.03 * i));
    recognizer->answer(lines); // 30 lines of 99 + 29 line feeds = 2999 characters
    copyWithImage("");
    tick();
    ASSERT_EQ(clipboardItems().size(), 1u);
    EXPECT_EQ(clipboardItems().front().size(), std::string("Copied image shows: ").size() + 2000);
    const auto line = logMessages().back();
    EXPECT_EQ(line.rfind("clipboard image OCR: 2999 chars \u2014 ", 0), 0u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);

    board.copy({PasteboardItem{{{std::string(PasteboardType::png), "not an image"}}}});
    tick();
    EXPECT_EQ(recognizer->callCount(), 3) << "undecodable data is dropped";
}

TEST_F(ClipboardWatcherTest, NoFrontmostApplicationMeansSourceClipboard)
{
    sim::SimPlatform::current().desktop->quitApp(notes);
    watcher.start();
    board.copyString("hello there");
    tick();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].second, "clipboard");
}

} // namespace
} // namespace veln
