#include "platform/x11/FlatText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace veln::x11 {
namespace {

// A tree as the bus reader fills it, written compactly: `U'\uFFFC'` in a text takes the next of
// its children, in order; `nullptr` stands for an object without text (an image).
struct Tree {
    std::u32string text;
    bool block = false;
    std::optional<std::int64_t> caret;
    std::vector<std::optional<Tree>> children;
};

std::unique_ptr<HypertextNode> make(const Tree& tree, int& next)
{
    auto node = std::make_unique<HypertextNode>();
    node->element = next++;
    node->text = tree.text;
    node->block = tree.block;
    node->caret = tree.caret;
    std::size_t child = 0;
    for (std::size_t i = 0; i < tree.text.size(); ++i) {
        if (tree.text[i] != FlatText::objectReplacement)
            continue;
        const auto& c = tree.children.at(child++);
        node->children.push_back({static_cast<std::int64_t>(i), c ? make(*c, next) : nullptr});
    }
    return node;
}

FlatText flatten(const Tree& tree)
{
    int next = 0;
    return FlatText::build(*make(tree, next));
}

Tree paragraph(std::u32string text, std::optional<std::int64_t> caret = std::nullopt)
{
    return Tree{std::move(text), true, caret, {}};
}

constexpr char32_t obj = FlatText::objectReplacement;

TEST(FlatTextTest, ReadsTheEditorAsTheUserSeesIt)
{
    struct Case {
        const char* name;
        Tree root;
        std::string text;
        std::optional<std::int64_t> caret;
    };
    const std::u32string two = {obj, obj};
    const std::u32string three = {obj, obj, obj};
    const Case cases[] = {
        {"paragraphs as divs, the caret at the end of the second",
         {two, true, 1, {paragraph(U"Dear Sam,"), paragraph(U"See you tomorrow", 16)}},
         "Dear Sam,\nSee you tomorrow", 26},
        {"the first line plain text, the lines after it divs",
         {U"See you tomorrow" + two, true, 17, {paragraph(U"Hello there"), paragraph(U"Third", 5)}},
         "See you tomorrow\nHello there\nThird", 34},
        {"an empty paragraph is an empty line, its own break the only one",
         {three, true, 2, {paragraph(U"Dear Sam,"), paragraph(U"\n"), paragraph(U"Thanks", 3)}},
         "Dear Sam,\n\nThanks", 14},
        {"the caret in the empty paragraph starts its line",
         {three, true, 1, {paragraph(U"Dear Sam,"), paragraph(U"\n", 0), paragraph(U"Thanks")}},
         "Dear Sam,\n\nThanks", 10},
        {"a link is inline: its text joins the paragraph's",
         {two, true, 1,
          {paragraph(U"Hi"), Tree{U"Read the " + std::u32string(1, obj) + U" now.", true, 15, {Tree{U"plan", false, {}, {}}}}}},
         "Hi\nRead the plan now.", 21},
        {"the caret inside the link",
         {std::u32string(1, obj), true, 0,
          {Tree{U"Read the " + std::u32string(1, obj) + U".", true, 9, {Tree{U"plan", false, 2, {}}}}}},
         "Read the plan.", 11},
        {"a list's items start lines, bullets included",
         {U"Notes" + two, true, 5,
          {Tree{two, true, 1, {paragraph(U"\u2022 first item"), paragraph(U"\u2022 second", 8)}}, paragraph(U"End")}},
         "Notes\n\u2022 first item\n\u2022 second\nEnd", 27},
        {"an image adds nothing",
         {U"A " + std::u32string(1, obj) + U" B", true, 4, {std::nullopt}},
         "A  B", 3},
        {"text after a block starts the next line",
         {U"Top" + std::u32string(1, obj) + U"tail", true, 8, {paragraph(U"Middle")}},
         "Top\nMiddle\ntail", 15},
        {"the caret at an object that does not hold it stands before it",
         {two, true, 1, {paragraph(U"One"), paragraph(U"Two")}},
         "One\nTwo", 4},
        {"no caret anywhere", {two, true, std::nullopt, {paragraph(U"One"), paragraph(U"Two")}}, "One\nTwo", std::nullopt},
        {"a new empty paragraph after the last (a Return) is the last line",
         {two, true, 1, {paragraph(U"See you tomor"), paragraph(U"\n", 0)}},
         "See you tomor\n", 14},
        {"an empty first paragraph is the first line", {two, true, 0, {paragraph(U"\n", 0), paragraph(U"Thanks")}}, "\nThanks", 0},
        {"two empty paragraphs are two lines", {two, true, 1, {paragraph(U"\n"), paragraph(U"\n", 0)}}, "\n", 1},
        {"a break that ends a paragraph adds no line", {two, true, std::nullopt, {paragraph(U"Hello\n"), paragraph(U"World")}},
         "Hello\nWorld", std::nullopt},
        {"two breaks that end a paragraph add one empty line",
         {two, true, 0, {paragraph(U"Hello\n\n", 7), paragraph(U"World")}},
         "Hello\n\nWorld", 6},
        {"a plain text", {U"plain", true, 2, {}}, "plain", 2},
        {"a space the editor keeps as a no-break space is a space",
         {std::u32string(1, obj), true, 0, {paragraph(U"It was a\u00A0", 9)}},
         "It was a ", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FlatText flat = flatten(c.root);
        EXPECT_EQ(flat.text(), c.text);
        EXPECT_EQ(flat.text().find("\xEF\xBF\xBC"), std::string::npos);
        EXPECT_EQ(flat.caret(), c.caret);
    }
}

TEST(FlatTextTest, MapsOffsetsBackToTheElementThatDrawsThem)
{
    // Elements: 0 the editor, 1 "Dear Sam,", 2 the paragraph with the link, 3 the link "plan".
    const Tree root{{obj, obj},
                    true,
                    1,
                    {paragraph(U"Dear Sam,"),
                     Tree{U"The " + std::u32string(1, obj) + U".", true, 6, {Tree{U"plan", false, {}, {}}}}}};
    const FlatText flat = flatten(root);
    ASSERT_EQ(flat.text(), "Dear Sam,\nThe plan.");
    using Place = FlatText::Place;
    EXPECT_EQ(flat.characterAt(0), (Place{1, 0}));
    EXPECT_EQ(flat.characterAt(9), std::nullopt) << "the break between paragraphs belongs to no element";
    EXPECT_EQ(flat.characterAt(10), (Place{2, 0}));
    EXPECT_EQ(flat.characterAt(14), (Place{3, 0}));
    EXPECT_EQ(flat.characterAt(18), (Place{2, 5}));
    EXPECT_EQ(flat.characterAt(19), std::nullopt);

    EXPECT_EQ(flat.positionAt(9), (Place{1, 9})) << "the end of the first paragraph";
    EXPECT_EQ(flat.positionAt(10), (Place{2, 0}));
    EXPECT_EQ(flat.positionAt(19), (Place{2, 6})) << "the end of the text";
    EXPECT_EQ(flat.caret(), 19);

    // An empty paragraph has no character: its place is its start.
    const Tree withEmpty{{obj, obj}, true, 1, {paragraph(U"One"), paragraph(U"\n", 0)}};
    const FlatText empty = flatten(withEmpty);
    ASSERT_EQ(empty.text(), "One\n");
    EXPECT_EQ(empty.positionAt(3), (Place{1, 3}));
    EXPECT_EQ(empty.positionAt(4), (Place{2, 0}));
    EXPECT_EQ(empty.caret(), 4);

    const auto runs = flat.runsWithin(5, 16);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].element, 1);
    EXPECT_EQ(runs[0].elementStart, 5);
    EXPECT_EQ(runs[0].length, 4);
    EXPECT_EQ(runs[1].element, 2);
    EXPECT_EQ(runs[1].length, 4);
    EXPECT_EQ(runs[2].element, 3);
    EXPECT_EQ(runs[2].elementStart, 0);
    EXPECT_EQ(runs[2].length, 2);
}

} // namespace
} // namespace veln::x11
