// Inserting accepted text against the simulated desktop: the three strategies in order with their
// log lines, never inserting twice, chunked keystrokes, the paste fallback and its restore.
#include "capture/TextInserter.h"

#include "capture/CaptureFixture.h"
#include "platform/sim/MemoryPasteboard.h"

namespace veln {
namespace {

class TextInserterTest : public test::CaptureFixture {
protected:
    TextInserterTest()
    {
        bringToFront(pid, field);
        loop.loop.runPending();
    }

    std::vector<KeyEvent> postedKeys(std::size_t from)
    {
        const auto& all = desktop.events()->delivered();
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }
};

TEST_F(TextInserterTest, StrategiesInOrder)
{
    struct Case {
        const char* name;
        std::string start;
        AXRange selection;
        std::function<void()> setup;
        TextInserter::Target target;
        std::string text;
        std::string expected;
        std::vector<std::string> lines;
        bool keysPosted;
    };
    const std::vector<Case> cases = {
        {"Accessibility write that grows the field", "0123456789", {10, 0}, [] {}, TextInserter::Target::native, "abcde",
         "0123456789abcde", {"insert: AX setSelectedText OK (10→15)"}, false},
        {"counted by the value's characters without a count attribute", "he\xCC\x81llo", {6, 0},
         [this] { field->reportsCharacterCount = false; }, TextInserter::Target::native, "!!", "he\xCC\x81llo!!",
         {"insert: AX setSelectedText OK (5→7)"}, false},
        {"an application that ignores the write: keystrokes, once", "0123456789", {10, 0},
         [this] { field->selectedTextWrite = sim::SelectedTextWrite::ignoredButClaimsSuccess; }, TextInserter::Target::native,
         "abc", "0123456789abc",
         {"insert: AX claimed success but field did not grow (Optional(10)→Optional(10)) — using keystrokes",
          "insert: synthetic keystrokes"},
         true},
        {"a replaced selection of the same length is not inserted twice", "Hello world", {6, 5}, [] {},
         TextInserter::Target::native, "there", "Hello there", {"insert: AX setSelectedText OK (11→11)"}, false},
        {"no count at all: the caret shows the write took", "abc", {3, 0},
         [this] {
             field->reportsCharacterCount = false;
             field->failures["AXValue"] = AXError::noValue;
         },
         TextInserter::Target::native, "de", "abcde", {"insert: AX setSelectedText OK (nil→nil)"}, false},
        {"a refused write falls to keystrokes without a line", "abc", {3, 0},
         [this] { field->selectedTextWrite = sim::SelectedTextWrite::rejected; }, TextInserter::Target::native, "de", "abcde",
         {"insert: synthetic keystrokes"}, true},
        {"web content skips the Accessibility write", "abc", {3, 0},
         [this] { field->selectedTextWrite = sim::SelectedTextWrite::ignoredButClaimsSuccess; }, TextInserter::Target::web,
         "de", "abcde", {"insert: synthetic keystrokes (web)"}, true},
        {"no key events: paste", "abc", {3, 0},
         [this] {
             field->selectedTextWrite = sim::SelectedTextWrite::rejected;
             desktop.events()->failEventCreation(1);
         },
         TextInserter::Target::native, "de", "abcde", {"insert: pasteboard fallback"}, true},
        {"empty text does nothing", "abc", {3, 0}, [] {}, TextInserter::Target::native, "", "abc", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->reportsCharacterCount = true;
        field->failures.clear();
        field->selectedTextWrite = sim::SelectedTextWrite::applies;
        desktop.setFieldText(field, c.start);
        desktop.select(field, c.selection);
        DebugLog::shared().clear();
        c.setup();
        const std::size_t before = desktop.events()->delivered().size();
        TextInserter::insert(c.text, field, c.target);
        ASSERT_TRUE(desktop.waitForEvents());
        field->failures.clear();
        EXPECT_EQ(desktop.fieldText(field), c.expected);
        EXPECT_EQ(logMessages(), c.lines);
        const auto keys = postedKeys(before);
        EXPECT_EQ(!keys.empty(), c.keysPosted);
        for (const KeyEvent& k : keys)
            EXPECT_EQ(k.sourceUserData, TextInserter::ownEventTag);
        loop.loop.advance(Millis(250));
    }
}

TEST_F(TextInserterTest, KeystrokesCarryAtMost64Scalars)
{
    field->selectedTextWrite = sim::SelectedTextWrite::rejected;
    desktop.setFieldText(field, "");
    const std::string text = std::string(129, 'a') + "😀"; // 130 scalars, 131 UTF-16 units
    const std::size_t before = desktop.events()->delivered().size();
    TextInserter::insert(text, field, TextInserter::Target::native);
    ASSERT_TRUE(desktop.waitForEvents());
    const auto keys = postedKeys(before);
    ASSERT_EQ(keys.size(), 6u);
    const std::vector<std::size_t> units = {64, 64, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[2 * i].type, EventType::keyDown);
        EXPECT_EQ(keys[2 * i + 1].type, EventType::keyUp);
        EXPECT_EQ(keys[2 * i].keyCode, 0);
        EXPECT_EQ(keys[2 * i].unicode.size(), units[i]);
        EXPECT_EQ(keys[2 * i + 1].unicode, keys[2 * i].unicode);
    }
    EXPECT_EQ(desktop.fieldText(field), text);
}

TEST_F(TextInserterTest, PasteRestoresTheUsersPasteboard)
{
    auto& pb = *desktop.pasteboard();
    const PasteboardItem text{{{std::string(PasteboardType::string), "mine"}, {std::string(PasteboardType::rtf), "{\\rtf1 mine}"}}};
    const PasteboardItem image{{{std::string(PasteboardType::png), std::string("\x89PNG", 4)}}};
    struct Case {
        const char* name;
        std::vector<PasteboardItem> before;
        bool userCopiesMeanwhile;
        std::vector<PasteboardItem> after;
    };
    const PasteboardItem userCopy{{{std::string(PasteboardType::string), "copied later"}}};
    const std::vector<Case> cases = {
        {"text with rich text, both types back", {text}, false, {text}},
        {"an image and a second item come back too", {text, image}, false, {text, image}},
        {"an empty pasteboard stays empty", {}, false, {}},
        {"a copy made meanwhile wins", {text}, true, {userCopy}},
    };
    field->selectedTextWrite = sim::SelectedTextWrite::rejected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setFieldText(field, "x");
        pb.copy(c.before);
        desktop.events()->failEventCreation(1);
        TextInserter::insert("yz", field, TextInserter::Target::native);
        EXPECT_EQ(pb.string(PasteboardType::string), "yz");
        EXPECT_EQ(pb.string(TextInserter::autoGeneratedType), "tarno");
        ASSERT_TRUE(desktop.waitForEvents());
        EXPECT_EQ(desktop.fieldText(field), "xyz");
        if (c.userCopiesMeanwhile)
            pb.copy({userCopy});
        loop.loop.advance(Millis(199));
        EXPECT_EQ(pb.string(TextInserter::autoGeneratedType).has_value(), !c.userCopiesMeanwhile);
        loop.loop.advance(Millis(1));
        EXPECT_EQ(pb.items(), c.after);
    }
}

// Pastes in quick succession (each within the restore delay of the one before): the user's own
// content comes back once the last one is done, never a suggestion of ours.
TEST_F(TextInserterTest, PastesInQuickSuccessionPutBackTheUsersContent)
{
    auto& pb = *desktop.pasteboard();
    const PasteboardItem mine{{{std::string(PasteboardType::string), "mine"}}};
    const PasteboardItem userCopy{{{std::string(PasteboardType::string), "copied between"}}};
    struct Case {
        const char* name;
        std::vector<Millis> gaps; // before each further paste
        bool userCopiesBetween;   // after the first paste
        std::vector<PasteboardItem> after;
    };
    const std::vector<Case> cases = {
        {"two pastes 100 ms apart", {Millis(100)}, false, {mine}},
        {"three pastes 50 ms apart", {Millis(50), Millis(50)}, false, {mine}},
        {"second paste exactly at the restore", {Millis(199)}, false, {mine}},
        {"a copy between two pastes is what comes back", {Millis(100)}, true, {userCopy}},
    };
    field->selectedTextWrite = sim::SelectedTextWrite::rejected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setFieldText(field, "");
        pb.copy({mine});
        desktop.events()->failEventCreation(1);
        TextInserter::insert("one", field, TextInserter::Target::native);
        ASSERT_TRUE(desktop.waitForEvents());
        if (c.userCopiesBetween)
            pb.copy({userCopy});
        for (const Millis gap : c.gaps) {
            loop.loop.advance(gap);
            desktop.events()->failEventCreation(1);
            TextInserter::insert("two", field, TextInserter::Target::native);
            ASSERT_TRUE(desktop.waitForEvents());
            EXPECT_EQ(pb.string(PasteboardType::string), "two") << "nothing restored under a paste in progress";
        }
        loop.loop.advance(Millis(200));
        EXPECT_EQ(pb.items(), c.after);
        loop.loop.advance(Millis(1000));
        EXPECT_EQ(pb.items(), c.after) << "no later restore undoes it";
    }
}

} // namespace
} // namespace veln
