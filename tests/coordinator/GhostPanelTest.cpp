// The ghost's layout on the overlay panel: font and icon sizes from the caret, the room check
// against the window's right edge, the pill's geometry, and how the panel moves between paints.
#include "coordinator/GhostPanel.h"

#include "platform/FontMetrics.h"
#include "platform/sim/SimOverlayPanel.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace veln {
namespace {

// Every character is 6 points wide and a line is 16 points high, whatever the size: easy sums.
class FixedMetrics final : public FontMetrics {
public:
    double systemFontWidth(std::string_view text, double) const override { return 6.0 * static_cast<double>(text.size()); }
    double systemFontLineHeight(double) const override { return 16; }
};

struct GhostPanelTest : ::testing::Test {
    test::TestLoop t;
    std::shared_ptr<sim::SimOverlayPanel> surface = std::make_shared<sim::SimOverlayPanel>();
    GhostPanel panel{surface, std::make_shared<FixedMetrics>()};
};

TEST_F(GhostPanelTest, TheIconFollowsTheFontBetweenThirteenAndSixteenPoints)
{
    struct Case {
        double caretHeight;
        double fontSize; // as painting derives it: 0.8 of the caret, 14 without one
        double icon;
    };
    const Case cases[] = {{20, 16, 16}, {10, 8, 13}, {0, 14, 15}, {17.5, 14, 15}, {18.75, 15, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caretHeight);
        const double fontSize = c.caretHeight > 0 ? 0.8 * c.caretHeight : 14;
        EXPECT_DOUBLE_EQ(fontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(GhostPanel::iconSize(fontSize), c.icon);
    }
}

TEST_F(GhostPanelTest, AnInlineGhostStartsItsTextAtTheCaret)
{
    // "abc": 18 points of text plus the label's 4 points of padding.
    ASSERT_TRUE(panel.show("abc", Rect(300, 200, 0, 20), 16, std::nullopt, false));
    const auto& layout = *surface->layout();
    EXPECT_EQ(layout.look, OverlayLook::inlineText);
    EXPECT_EQ(layout.text, "abc");
    EXPECT_EQ(layout.labelFrame, Rect(-2, 2, 24, 16)) << "the cell starts 2 points early; the text at the caret";
    EXPECT_EQ(layout.iconFrame, Rect(25, 2, 16, 16));
    EXPECT_DOUBLE_EQ(layout.iconCornerRadius, 0.26 * 16);
    EXPECT_EQ(surface->frame(), Rect(300, 200, 41, 20)) << "the row spans the caret's height from its bottom";
    EXPECT_EQ(surface->lastTransition(), OverlayTransition::fadeIn);
}

TEST_F(GhostPanelTest, APillSitsOnItsAnchorWithATabSignAndRoundEnds)
{
    ASSERT_TRUE(panel.show("abc", Rect(104, 306, 0, 0), 13, 700.0, true));
    const auto& layout = *surface->layout();
    EXPECT_EQ(layout.look, OverlayLook::pill);
    EXPECT_EQ(layout.text, "abc  \u21E5");
    const double H = 8 + 16; // extra height and the row
    EXPECT_DOUBLE_EQ(layout.cornerRadius, H * 0.5);
    EXPECT_EQ(surface->frame().origin, (Point{104, 306}));
    EXPECT_DOUBLE_EQ(surface->frame().height(), H);
    EXPECT_DOUBLE_EQ(layout.labelFrame.origin.x, 9) << "the pill's margin, no inset";
}

TEST_F(GhostPanelTest, TheTextNeedsTwentyFourPointsOfRoomBeforeTheWindowEdge)
{
    // Room = 2 + (maxX - 6 - caretX - 5 - icon 16); with the caret at 300: 23 and 24 points.
    const Rect caret(300, 200, 0, 20);
    struct Case {
        double maxX;
        bool shown;
        double labelWidth;
    };
    const Case cases[] = {{348, false, 0}, {349, true, 24}, {400, true, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxX);
        surface->orderOut();
        const bool shown = panel.show("a long suggestion", caret, 16, c.maxX, false);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(surface->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_DOUBLE_EQ(surface->layout()->labelFrame.width(), 2 + c.labelWidth) << "the tail is cut";
        }
    }
}

TEST_F(GhostPanelTest, SmallMovesSlideAndLargerOnesJump)
{
    ASSERT_TRUE(panel.show("abc", Rect(300, 200, 0, 20), 16, std::nullopt, false));
    EXPECT_EQ(surface->lastTransition(), OverlayTransition::fadeIn);
    panel.show("abcd", Rect(301, 200, 0, 20), 16, std::nullopt, false);
    EXPECT_EQ(surface->lastTransition(), OverlayTransition::slide) << "1 point: animated";
    panel.show("abcd", Rect(304, 200, 0, 20), 16, std::nullopt, false);
    EXPECT_EQ(surface->lastTransition(), OverlayTransition::jump) << "3 points: at once";
    panel.orderOut();
    panel.show("abcd", Rect(304, 200, 0, 20), 16, std::nullopt, false);
    EXPECT_EQ(surface->lastTransition(), OverlayTransition::fadeIn) << "shown again after a hide";
}

} // namespace
} // namespace veln
