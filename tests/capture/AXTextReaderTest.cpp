// Reading fields through Accessibility against the simulated desktop: the caret rectangle's
// fallbacks and its flip to bottom-left coordinates, the estimate, identities, the diagnostic line,
// the focused-descendant and web-area searches, web text markers and the activator.
#include "capture/AXTextReader.h"

#include "capture/AXProcessActivator.h"
#include "capture/CaptureFixture.h"
#include "capture/WebTextReader.h"

#include <map>

namespace veln {
namespace {

using Queries = std::vector<std::pair<std::int64_t, std::int64_t>>;

void expectRect(const std::optional<Rect>& actual, const std::optional<Rect>& expected)
{
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected)
        return;
    EXPECT_NEAR(actual->origin.x, expected->origin.x, 1e-6);
    EXPECT_NEAR(actual->origin.y, expected->origin.y, 1e-6);
    EXPECT_NEAR(actual->size.width, expected->size.width, 1e-6);
    EXPECT_NEAR(actual->size.height, expected->size.height, 1e-6);
}

class AXTextReaderTest : public test::CaptureFixture {
protected:
    // Makes the field answer "AXBoundsForRange" from a table (no entry: no value) and records queries.
    void answerBounds(std::map<std::pair<std::int64_t, std::int64_t>, Rect> table)
    {
        queries.clear();
        field->boundsOverride = [this, table](const AXRange& r) -> std::optional<AXResult> {
            queries.emplace_back(r.location, r.length);
            auto it = table.find({r.location, r.length});
            if (it == table.end())
                return AXResult{AXError::noValue, {}};
            return AXResult{AXError::success, AXValue(it->second)};
        };
    }

    Queries queries;
};

TEST_F(AXTextReaderTest, PreciseCaretTakesTheFirstUsableRangeAndFlipsIt)
{
    struct Case {
        const char* name;
        std::int64_t caret;
        const char* textBefore;
        std::map<std::pair<std::int64_t, std::int64_t>, Rect> bounds;
        std::optional<Rect> fieldFrame;
        std::optional<Rect> expected;
        Queries expectedQueries;
    };
    const Rect f(120, 140, 400, 24);
    const Rect tall(120, 140, 400, 60);
    // A line break's box ends the line above: the caret after it is placed from what follows.
    const Rect lineBreak(173.5, 143, 0, 18);
    const std::vector<Case> cases = {
        {"character before the caret, trailing edge", 5, "Hello", {{{4, 1}, Rect(150, 143, 7, 18)}}, f, Rect(157, 739, 0, 18), {{4, 1}}},
        {"empty field: (0,1) then (0,0), nothing else", 0, "", {{{0, 0}, Rect(124, 143, 0, 18)}}, f, Rect(124, 739, 0, 18), {{0, 1}, {0, 0}}},
        {"whole text before the caret as the last resort", 5, "Hello", {{{0, 5}, Rect(124, 143, 33, 18)}}, f, Rect(157, 739, 0, 18), {{4, 1}, {5, 1}, {5, 0}, {0, 5}}},
        {"a thin rectangle is answered 1 high, placed with its own height", 5, "Hello", {{{4, 1}, Rect(150, 150, 7, 0.5)}}, f, Rect(157, 749.5, 0, 1), {{4, 1}}},
        {"200 points below the field is re-centred", 5, "Hello", {{{4, 1}, Rect(150, 364, 7, 18)}}, f, Rect(157, 739, 0, 18), {{4, 1}}},
        {"re-centred and far off to the right starts 5 points in", 5, "Hello", {{{4, 1}, Rect(900, 364, 7, 18)}}, f, Rect(125, 739, 0, 18), {{4, 1}}},
        {"zero-width field frame counts as missing: no re-centring", 5, "Hello", {{{4, 1}, Rect(150, 364, 7, 18)}}, Rect(120, 140, 0, 24), Rect(157, 518, 0, 18), {{4, 1}}},
        {"negative caret asks no range", -1, "", {}, f, std::nullopt, {}},
        // The break's own box is asked as well: a caret box on the break's line is the toolkit's
        // answer for the break itself.
        {"after a line feed, the empty range at the caret", 10, "Dear Ann,\n", {{{9, 1}, lineBreak}, {{10, 0}, Rect(124, 161, 0, 18)}}, tall, Rect(124, 721, 0, 18), {{10, 1}, {10, 0}, {9, 1}}},
        {"after a line feed, the leading edge of the next character", 10, "Dear Ann,\n", {{{9, 1}, lineBreak}, {{10, 1}, Rect(124, 161, 6, 18)}}, tall, Rect(124, 721, 0, 18), {{10, 1}, {9, 1}}},
        {"after a return", 10, "Dear Ann,\r", {{{9, 1}, lineBreak}, {{10, 0}, Rect(124, 161, 0, 18)}}, tall, Rect(124, 721, 0, 18), {{10, 1}, {10, 0}, {9, 1}}},
        {"a line separator", 10, "Dear Ann\u2028", {{{9, 1}, lineBreak}, {{10, 0}, Rect(124, 161, 0, 18)}}, tall, Rect(124, 721, 0, 18), {{10, 1}, {10, 0}, {9, 1}}},
        {"after a line break the text before the caret is never the answer", 10, "Dear Ann,\n", {{{9, 1}, lineBreak}, {{0, 10}, Rect(124, 143, 49.5, 36)}}, tall, std::nullopt, {{10, 1}, {10, 0}}},
        // GTK 3 answers a range past the text's end with its last character's box: after a final
        // line break, the break's own on the line above.
        {"past a final line feed the break's own box: the start of the next line", 10, "Dear Ann,\n", {{{9, 1}, lineBreak}, {{10, 1}, lineBreak}, {{0, 1}, Rect(124, 143, 6, 18)}}, tall, Rect(124, 721, 0, 18), {{10, 1}, {9, 1}, {0, 1}}},
        {"past a final line feed, the left edge of the break's own line", 13, "Hi\nDear Ann,\n", {{{12, 1}, Rect(173.5, 161, 0, 18)}, {{13, 1}, Rect(173.5, 161, 0, 18)}, {{3, 1}, Rect(124, 161, 6, 18)}}, tall, Rect(124, 703, 0, 18), {{13, 1}, {12, 1}, {3, 1}}},
        {"past a final empty line, below the empty line's break", 11, "Dear Ann,\n\n", {{{10, 1}, Rect(124, 161, 0, 18)}, {{11, 1}, Rect(124, 161, 0, 18)}}, tall, Rect(124, 703, 0, 18), {{11, 1}, {10, 1}}},
        {"nothing answers and no web area", 3, "Hel", {}, f, std::nullopt, {{2, 1}, {3, 1}, {3, 0}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->frame = c.fieldFrame;
        answerBounds(c.bounds);
        expectRect(AXTextReader::preciseCaret(field, c.caret, c.textBefore), c.expected);
        EXPECT_EQ(queries, c.expectedQueries);
    }
}

TEST_F(AXTextReaderTest, PreciseCaretFallsBackToTheEnclosingWebAreaAndNeedsAScreen)
{
    auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com", "Hi there");
    auto inner = desktop.addTextField(web, Rect(120, 140, 400, 24), "Hi there");
    inner->boundsOverride = [](const AXRange&) { return std::optional(AXResult{AXError::noValue, {}}); };
    auto reading = WebTextReader::read(web);
    ASSERT_TRUE(reading && reading->caretRect);
    expectRect(AXTextReader::preciseCaret(inner, 8, "Hi there"), reading->caretRect);

    answerBounds({{{4, 1}, Rect(150, 143, 7, 18)}});
    desktop.setScreens({});
    EXPECT_FALSE(AXTextReader::preciseCaret(field, 5, "Hello"));
    EXPECT_FALSE(AXTextReader::estimatedCaret(field, 5, "Hello"));
    EXPECT_FALSE(AXTextReader::fieldFrameAppKit(field));
}

TEST_F(AXTextReaderTest, EstimatedCaretFromFontMetrics)
{
    struct Case {
        const char* name;
        Rect frame;
        std::optional<double> fontSize;
        std::string text;
        Rect expected;
    };
    const std::vector<Case> cases = {
        // Line height round(13 × 1.3) = 17; top = min(maxY − 17, minY + 4).
        {"empty field", Rect(120, 140, 400, 24), 13, "", Rect(125, 739, 0, 17)},
        {"font 8 is taken as 10", Rect(120, 140, 400, 100), 8, "", Rect(125, 900 - 144 - 13, 0, 13)},
        {"font 48 is taken as 30", Rect(120, 140, 400, 100), 48, "", Rect(125, 900 - 144 - 39, 0, 39)},
        {"no font: 14, line height 18", Rect(120, 140, 400, 100), std::nullopt, "", Rect(125, 900 - 144 - 18, 0, 18)},
        // 18 characters of 5.5 points in a usable width of 40: third wrapped line, 19 points in.
        {"long line wraps to the third line", Rect(120, 140, 50, 200), 10, std::string(18, 'x'), Rect(144, 900 - (144 + 26) - 13, 0, 13)},
        {"never below the last line of the field", Rect(120, 140, 50, 30), 10, std::string(18, 'x'), Rect(144, 900 - 157 - 13, 0, 13)},
        {"never right of the field's edge", Rect(120, 140, 20, 200), 10, std::string(7, 'x'), Rect(136, 900 - 144 - 13, 0, 13)},
        {"second line", Rect(120, 140, 400, 100), 10, "ab\ncd", Rect(125 + 11, 900 - (144 + 13) - 13, 0, 13)},
        {"after a line feed the caret starts the next line", Rect(120, 140, 400, 100), 10, "ab\n", Rect(125, 900 - (144 + 13) - 13, 0, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->frame = c.frame;
        field->reportsFont = c.fontSize.has_value();
        field->fontSize = c.fontSize.value_or(13);
        expectRect(AXTextReader::estimatedCaret(field, 0, c.text), c.expected);
    }
    field->frame = Rect(120, 140, 400, 0);
    EXPECT_FALSE(AXTextReader::estimatedCaret(field, 0, "x")) << "a zero-height frame is no frame";
}

TEST_F(AXTextReaderTest, FieldFrameAndWindowEdgeInBottomLeftCoordinates)
{
    expectRect(AXTextReader::fieldFrameAppKit(field), Rect(120, 900 - 164, 400, 24));
    EXPECT_EQ(AXTextReader::windowMaxX(field), 700);
    EXPECT_EQ(AXTextReader::fontSizeOf(field), 13);
}

TEST_F(AXTextReaderTest, IdentitiesMatchTheSameFieldAcrossSmallMoves)
{
    struct Case {
        const char* name;
        Rect other;
        std::string otherRole;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"3-point scroll", Rect(120, 143, 400, 24), "AXTextField", true},
        {"5-point move", Rect(125, 140, 400, 24), "AXTextField", false},
        {"7-point resize", Rect(120, 140, 407, 24), "AXTextField", true},
        {"10-point resize", Rect(120, 140, 410, 24), "AXTextField", false},
        {"other role", Rect(120, 140, 400, 24), "AXTextArea", false},
        {"one without a role", Rect(120, 140, 400, 24), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FieldOptions options;
        options.role = c.otherRole;
        auto other = desktop.addTextField(window, c.other, "Hello", options);
        auto a = AXTextReader::ElementIdentity::make(field);
        auto b = AXTextReader::ElementIdentity::make(other);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->matches(*b), c.matches);
        EXPECT_EQ(AXTextReader::sameTextElement(field, other), c.matches);
        desktop.removeElement(other);
    }
    EXPECT_TRUE(AXTextReader::sameTextElement(field, field));
    auto gone = desktop.addTextField(window, Rect(120, 140, 400, 24));
    desktop.removeElement(gone);
    EXPECT_FALSE(AXTextReader::ElementIdentity::make(gone)) << "no process id, no identity";
    EXPECT_FALSE(AXTextReader::sameTextElement(field, gone));
}

TEST_F(AXTextReaderTest, CaretDebugLine)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::int64_t caret;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Laid out from (124,143), 7.15 points a character, 16 high.
        {"laid-out field", [] {}, 5, "AXTextField off5 b-1=(152,143,7x16) b0=(159,143,0x16) bFull=(124,143,35x16) frame=(120,140,400x24)"},
        {"caret at 0", [] {}, 0, "AXTextField off0 b-1=neg b0=(124,143,0x16) bFull=(124,143,0x16) frame=(120,140,400x24)"},
        {"negative caret", [] {}, -2, "AXTextField off-2 b-1=neg b0=neg bFull=mk? frame=(120,140,400x24)"},
        {"failing queries, no role, no frame", [this] {
             field->failures["AXBoundsForRange"] = AXError::noValue;
             field->role.clear();
             field->frame.reset();
         }, 2, "? off2 b-1=e-25212 b0=e-25212 bFull=e-25212 frame=nil"},
        {"an answer that is no rectangle", [this] {
             field->failures.clear();
             field->boundsOverride = [](const AXRange&) { return std::optional(AXResult{AXError::success, AXValue("x")}); };
         }, 2, "? off2 b-1=e0 b0=e0 bFull=e0 frame=nil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        EXPECT_EQ(AXTextReader::caretDebug(field, c.caret), c.expected);
    }
}

TEST_F(AXTextReaderTest, FocusedDescendantSearchIsBreadthFirstAndBounded)
{
    auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com", "page");
    web->reportsSelfAsFocused = true;
    // A chain of groups: the node at depth d is chain[d - 1].
    std::vector<std::shared_ptr<sim::SimElement>> chain;
    auto parent = web;
    for (int depth = 1; depth <= 9; ++depth) {
        parent = desktop.addElement(parent, "AXGroup", Rect(100, 130, 10, 10));
        chain.push_back(parent);
    }
    chain[7]->focused = true; // depth 8
    EXPECT_EQ(AXTextReader::focusedDescendant(web), chain[7]);
    chain[7]->focused = false;
    chain[8]->focused = true; // depth 9
    EXPECT_EQ(AXTextReader::focusedDescendant(web), nullptr);

    auto wide = desktop.addElement(window, "AXGroup");
    std::vector<std::shared_ptr<sim::SimElement>> kids;
    for (int i = 0; i < 300; ++i)
        kids.push_back(desktop.addElement(wide, "AXStaticText"));
    kids[200]->focused = true;
    EXPECT_EQ(AXTextReader::focusedDescendant(wide), kids[200]);
    kids[200]->focused = false;
    kids[260]->focused = true;
    EXPECT_EQ(AXTextReader::focusedDescendant(wide), nullptr) << "gives up at 250 nodes";

    wide->fixed["AXFocusedUIElement"] = AXValue(AXElement(field));
    EXPECT_EQ(AXTextReader::focusedDescendant(wide), field) << "a container that names another element";
}

TEST_F(AXTextReaderTest, EnclosingWebAreaLooksAtMostSevenLevelsUp)
{
    auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com", "page");
    auto node = web;
    std::vector<std::shared_ptr<sim::SimElement>> chain;
    for (int i = 0; i < 8; ++i) {
        node = desktop.addElement(node, "AXGroup");
        chain.push_back(node);
    }
    EXPECT_EQ(AXTextReader::enclosingWebArea(web), web);
    EXPECT_EQ(AXTextReader::enclosingWebArea(chain[6]), web) << "7 ancestors up";
    EXPECT_EQ(AXTextReader::enclosingWebArea(chain[7]), nullptr) << "8 ancestors up";
    EXPECT_EQ(AXTextReader::enclosingWebArea(field), nullptr);
}

TEST_F(AXTextReaderTest, WebReadingThroughTextMarkers)
{
    struct Case {
        const char* name;
        std::string page;
        AXRange selection;
        bool noStartMarker;
        std::string left;
        std::int64_t offset;
        std::string right;
    };
    const std::string hundred(100, 'r');
    const std::vector<Case> cases = {
        {"right text cut to 80 characters", "Hi " + hundred, {3, 0}, false, "Hi ", 3, std::string(80, 'r')},
        {"emoji after the caret is one character", "ab😀" + hundred, {2, 0}, false, "ab", 2, "😀" + std::string(79, 'r')},
        {"emoji before the caret adds two units", "😀ab", {4, 0}, false, "😀ab", 4, ""},
        {"no start marker: the selection's end is the caret", "Hello world", {0, 5}, true, "Hello", 5, " world"},
        {"empty text before the caret is a reading", "abc", {0, 0}, false, "", 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com", c.page);
        desktop.select(web, c.selection);
        if (c.noStartMarker)
            web->failures["AXStartTextMarkerForTextMarkerRange"] = AXError::noValue;
        auto reading = WebTextReader::read(web);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->leftText, c.left);
        EXPECT_EQ(reading->caretOffset, c.offset);
        EXPECT_EQ(reading->rightText, c.right);
        ASSERT_TRUE(reading->caretRect);
        EXPECT_EQ(reading->caretRect->width(), 0);
        desktop.removeElement(web);
    }

    auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com", "  page text  ");
    EXPECT_EQ(WebTextReader::documentText(web, 4), "page");
    web->failures["AXSelectedTextMarkerRange"] = AXError::noValue;
    EXPECT_FALSE(WebTextReader::read(web));
    EXPECT_FALSE(WebTextReader::read(field)) << "native fields have no markers";
    desktop.setFieldText(web, "   ");
    EXPECT_FALSE(WebTextReader::documentText(web, 10));
}

TEST_F(AXTextReaderTest, ActivatorWritesOncePerProcess)
{
    auto app = desktop.appElement(pid);
    AXProcessActivator::activateIfNeeded(pid);
    AXProcessActivator::activateIfNeeded(pid);
    EXPECT_EQ(app->manualAccessibilityWrites, 1);
    EXPECT_EQ(app->enhancedUserInterfaceWrites, 1);
    EXPECT_TRUE(app->manualAccessibility);
}

TEST_F(AXTextReaderTest, WrongTypesAndTimeOutsReadAsNoValue)
{
    field->fixed["AXValue"] = AXValue(std::int64_t(3));
    EXPECT_FALSE(AXTextReader::value(field));
    field->fixed.clear();
    field->latencySeconds = 1.0;
    ax.setMessagingTimeout(field, 0.5);
    EXPECT_FALSE(AXTextReader::value(field));
    EXPECT_FALSE(AXTextReader::caretOffset(field));
    EXPECT_FALSE(AXTextReader::role(field));
}

} // namespace
} // namespace veln
