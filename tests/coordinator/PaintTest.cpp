// Where the coordinator paints a suggestion: inline at the caret, as a pill above the field when
// no caret can be found, nowhere when the rest of the line holds text or the caret has moved.
#include "coordinator/CoordinatorFixture.h"

#include "capture/AXTextReader.h"
#include "platform/AXError.h"

namespace veln {
namespace {

using test::CoordinatorFixture;

class PaintTest : public CoordinatorFixture {
protected:
    PaintTest()
    {
        start();
        desktop->setFieldText(field, "Hello", 5);
    }
    TypingContext reading(std::string right = "")
    {
        return TypingContext{"Hello", 5, "com.apple.Notes", std::move(right), false};
    }
};

TEST_F(PaintTest, AGhostOnlyContinuesALineWhoseRestIsBlank)
{
    struct Case {
        const char* name;
        std::string right;
        bool painted;
    };
    const Case cases[] = {
        {"nothing after the caret", "", true},
        {"two spaces, a line feed and more text", "  \nmore text", true},
        {"a carriage return and line feed end the line", " \r\nmore", true},
        {"a space, a tab and a word", " \tword", false},
        {"a word right after the caret", "world", false},
        {"a no-break space is blank too", "\u00A0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coordinator->overlay().hide();
        coordinator->paint(" there", reading(c.right), field, false);
        EXPECT_EQ(ghost(), c.painted ? " there" : "");
    }
}

TEST_F(PaintTest, EmptyTextOrNoElementChangesNothingOnScreen)
{
    coordinator->paint(" there", reading(), field, false);
    ASSERT_EQ(ghost(), " there");
    coordinator->paint("", reading(), field, false);
    coordinator->paint(" again", reading(), nullptr, false);
    EXPECT_EQ(ghost(), " there");
}

TEST_F(PaintTest, InlineGhostsSitAtTheCaretInAFontFromItsHeight)
{
    coordinator->paint(" there", reading(), field, false);
    ASSERT_TRUE(panel().isVisible());
    const auto& layout = *panel().layout();
    EXPECT_EQ(layout.look, OverlayLook::inlineText);
    const auto caret = AXTextReader::preciseCaret(field, 5, "");
    ASSERT_TRUE(caret);
    EXPECT_DOUBLE_EQ(layout.fontSize, 0.8 * caret->height());
    EXPECT_EQ(panel().frame().origin, (Point{caret->maxX(), caret->minY()}));
    EXPECT_FALSE(coordinator->overlay().paintedAsPill());
}

TEST_F(PaintTest, WithoutACaretPositionTheGhostIsAPillAboveTheField)
{
    field->failures["AXBoundsForRange"] = AXError::noValue;
    field->failures["AXSelectedTextRange"] = AXError::noValue;
    coordinator->paint(" there", reading(), field, false);
    ASSERT_EQ(ghost(), " there");
    EXPECT_TRUE(coordinator->overlay().paintedAsPill());
    const auto frame = AXTextReader::fieldFrameAppKit(field);
    ASSERT_TRUE(frame);
    EXPECT_EQ(panel().frame().origin, (Point{frame->minX() + 4, frame->maxY() + 6}));
    EXPECT_EQ(panel().layout()->look, OverlayLook::pill);
    EXPECT_DOUBLE_EQ(panel().layout()->fontSize, 13);
    EXPECT_EQ(panel().layout()->text, " there  \u21E5");
}

TEST_F(PaintTest, ThePillIsOnlyForAFieldThatTellsNoCaret)
{
    struct Case {
        const char* name;
        bool boxes;
        bool caretPosition;
        bool pill;
    };
    const Case cases[] = {
        {"boxes and a caret position: inline", true, true, false},
        {"no boxes: inline, placed from the field and the caret's line", false, true, false},
        {"no caret position: a pill", true, false, true},
        {"neither: a pill", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->failures.clear();
        if (!c.boxes)
            field->failures["AXBoundsForRange"] = AXError::noValue;
        if (!c.caretPosition)
            field->failures["AXSelectedTextRange"] = AXError::noValue;
        coordinator->overlay().hide();
        coordinator->paint(" there", reading(), field, false);
        ASSERT_EQ(ghost(), " there");
        EXPECT_EQ(coordinator->overlay().paintedAsPill(), c.pill);
        const auto frame = AXTextReader::fieldFrameAppKit(field);
        ASSERT_TRUE(frame);
        const Point origin = panel().frame().origin;
        if (!c.pill) {
            // Inside the field, never at the screen's corner.
            EXPECT_GE(origin.x, frame->minX());
            EXPECT_LE(origin.x, frame->maxX());
            EXPECT_GE(origin.y, frame->minY());
            EXPECT_LT(origin.y, frame->maxY());
        }
    }
}

TEST_F(PaintTest, ACaretThatMovedSinceTheReadingLeavesTheOverlayAlone)
{
    coordinator->paint(" there", reading(), field, false);
    ASSERT_EQ(ghost(), " there");
    desktop->select(field, AXRange{2, 0});
    coordinator->paint(" world", reading(), field, false);
    EXPECT_EQ(ghost(), " there") << "not painted, not hidden";
}

TEST_F(PaintTest, NeitherCaretNorFrameHidesTheGhost)
{
    coordinator->paint(" there", reading(), field, false);
    field->failures["AXBoundsForRange"] = AXError::noValue;
    field->frame.reset();
    coordinator->paint(" world", reading(), field, false);
    EXPECT_EQ(ghost(), "");
}

} // namespace
} // namespace veln
