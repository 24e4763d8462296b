// Where the ghost's caret goes in a native field when the toolkit's character boxes cannot be
// taken as they are: missing boxes, every line answered with the first line's y, or boxes without
// height right of the text by a border's width.
#include "capture/CaretPlacement.h"

#include "capture/CaptureFixture.h"

#include <map>

namespace veln {
namespace {

using Bounds = std::map<std::pair<std::int64_t, std::int64_t>, Rect>;

class CaretPlacementTest : public test::CaptureFixture {};

TEST_F(CaretPlacementTest, PlacesTheCaretFromWhatIsKnown)
{
    struct Case {
        const char* name;
        std::string leftText;
        Bounds bounds; // top-left origin; a range without an entry has no answer
        std::optional<Rect> frame;
        std::optional<Rect> expected; // bottom-left origin, screen height 900
    };
    const Rect usual(120, 140, 400, 100);
    // The first line's box: its top 142, 18 high.
    const Rect firstBox(124, 142, 6, 18);
    const std::vector<Case> cases = {
        {"every line answers its own y: the toolkit's box", "xx\nxx\nxx",
         {{{7, 1}, Rect(131, 178, 6, 18)}, {{0, 1}, firstBox}}, usual, Rect(137, 900 - 178 - 18, 0, 18)},
        {"every line answers the first line's y: two lines of 18 below it, at the box's x", "xx\nxx\nxx",
         {{{7, 1}, Rect(131, 142, 6, 18)}, {{0, 1}, firstBox}}, usual, Rect(137, 900 - 178 - 18, 0, 18)},
        {"the caret on the first line: the box as it is", "xxx", {{{2, 1}, Rect(136, 142, 6, 18)}, {{0, 1}, firstBox}},
         usual, Rect(142, 900 - 142 - 18, 0, 18)},
        {"an earlier line that fills the field two and a half times takes three of its lines",
         std::string(30, 'x') + "\nxx", {{{32, 1}, Rect(131, 142, 6, 18)}, {{0, 1}, firstBox}},
         Rect(120, 140, 100, 200), Rect(137, 900 - (142 + 3 * 18) - 18, 0, 18)},
        {"lines beyond the field's bottom stay on its last line", "x\nx\nx\nx\nx\nx\nx\nx\nx",
         {{{16, 1}, Rect(130, 142, 6, 18)}, {{0, 1}, firstBox}}, usual, Rect(136, 900 - (240 - 18) - 18, 0, 18)},
        {"no field frame: the line index alone", "xx\nxx\nxx", {{{7, 1}, Rect(131, 142, 6, 18)}, {{0, 1}, firstBox}},
         std::nullopt, Rect(137, 900 - 178 - 18, 0, 18)},
        // Font 13: lines of 17; "xx" is 14.3 wide; 5 points inside the frame, 4 below its top.
        {"no boxes at all: the frame, the caret's line and the font's line height", "xx\nxx\nxx", {}, usual,
         Rect(125 + 14.3, 900 - (144 + 2 * 17) - 17, 0, 17)},
        {"no boxes and no frame: nowhere", "xx\nxx\nxx", {}, std::nullopt, std::nullopt},
        // Boxes without height at each line's top, 42 right of where they are shown (KDE's text
        // editor): the first column's box stands at the field's left edge plus those 42. Lines of
        // 19 where the text tells them; the font's 17 where it cannot.
        {"boxes without height on the first line: the last one's end less the border, the font's line height",
         "ab", {{{1, 1}, Rect(169, 140, 7, 0)}, {{0, 1}, Rect(162, 140, 7, 0)}}, usual,
         Rect(134, 900 - 140 - 17, 0, 17)},
        {"boxes without height on the third line: a line's height from the last character above",
         "ab\ncd\nef", {{{7, 1}, Rect(169, 178, 7, 0)}, {{6, 1}, Rect(162, 178, 7, 0)}, {{4, 1}, Rect(169, 159, 7, 0)}},
         usual, Rect(134, 900 - 178 - 19, 0, 19)},
        {"boxes without height under an empty line: the height over both line breaks", "ab\n\nef",
         {{{5, 1}, Rect(169, 178, 7, 0)}, {{4, 1}, Rect(162, 178, 7, 0)}, {{1, 1}, Rect(169, 140, 7, 0)}}, usual,
         Rect(134, 900 - 178 - 19, 0, 19)},
        {"boxes without height on an empty last line: a line below the line above, at the field's edge", "ab\n",
         {{{1, 1}, Rect(169, 140, 7, 0)}, {{0, 1}, Rect(162, 140, 7, 0)}}, usual, Rect(120, 900 - 157 - 17, 0, 17)},
        {"boxes without height but none for the first column: the estimate", "xx\nxx\nxx",
         {{{7, 1}, Rect(169, 140, 7, 0)}}, usual, Rect(125 + 14.3, 900 - (144 + 2 * 17) - 17, 0, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->frame = c.frame;
        field->boundsOverride = [bounds = c.bounds](const AXRange& r) -> std::optional<AXResult> {
            auto it = bounds.find({r.location, r.length});
            if (it == bounds.end())
                return AXResult{AXError::noValue, {}};
            return AXResult{AXError::success, AXValue(it->second)};
        };
        const auto caret = static_cast<std::int64_t>(c.leftText.size());
        const auto placed = CaretPlacement::caretRect(field, caret, c.leftText);
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (!placed)
            continue;
        EXPECT_NEAR(placed->minX(), c.expected->minX(), 1e-6);
        EXPECT_NEAR(placed->minY(), c.expected->minY(), 1e-6);
        EXPECT_EQ(placed->width(), 0);
        EXPECT_NEAR(placed->height(), c.expected->height(), 1e-6);
    }
}

} // namespace
} // namespace veln
