#include "KitFixture.h"

#include "ui/kit/TreeBuilder.h"
#include "ui/kit/TreeDiff.h"

namespace veln::ui {
namespace {

using test::KitFixture;
using TreeDiffTest = KitFixture;

struct NoState : ViewStateStore {
    std::shared_ptr<void> slot(const std::string&, const std::string&, const std::function<std::shared_ptr<void>()>& make) override { return make(); }
    std::function<void()> invalidator() override { return [] {}; }
    void observeOnce(const void*, const std::function<Subscription(std::function<void()>)>&) override {}
};

Node tree(const Element& e)
{
    NoState store;
    return TreeBuilder::build(e, store).root;
}

std::string describe(const TreeDiff::Result& r)
{
    std::string out;
    for (const auto& p : r.patches) {
        const char* kind = p.kind == ViewPatch::Kind::replace ? "replace" : p.kind == ViewPatch::Kind::children ? "children"
            : p.kind == ViewPatch::Kind::attributes ? "attributes" : "value";
        out += std::string(kind) + " " + p.id + (p.kind == ViewPatch::Kind::value ? "=" + p.html : "") + "; ";
    }
    return out;
}

Element row(const std::vector<std::string>& keys, const std::string& title = "T", double spacing = 8, const std::string& field = "")
{
    return VStack({.spacing = spacing}, Text(title),
                  ScrollView(ForEach(keys, [](const std::string& k) { return k; }, [](const std::string& k) { return Text(k); })),
                  TextEditor(Binding<std::string>::constant(field)));
}

// Which patch each kind of change makes, and where. A patch too high redraws what the user is
// working in (focus, caret, scroll); one too low leaves the page showing the old state.
TEST_F(TreeDiffTest, EachChangeMakesTheSmallestPatchAtTheRightNode)
{
    struct Case {
        const char* name;
        Element before, after;
        const char* patches;
    };
    const std::vector<Case> cases = {
        {"nothing changed", row({"a"}), row({"a"}), ""},
        {"a leaf's text changes: the leaf is replaced", row({"a"}, "T"), row({"a"}, "U"), "replace text#0; "},
        {"a container's own property changes: its attributes only", row({"a"}, "T", 8), row({"a"}, "T", 9), "attributes ; "},
        {"a list gains an item: the scroll area keeps its element, its children are redrawn", row({"a"}), row({"a", "b"}),
         "children scroll#0; "},
        {"a list is reordered: children again (ids follow the data)", row({"a", "b"}), row({"b", "a"}), "children scroll#0; "},
        {"an editor's text changes: a value patch, never a replacement", row({"a"}, "T", 8, "x"), row({"a"}, "T", 8, "xy"),
         "value editor#0=xy; "},
        {"a kind changes under the same id: the parent's children are redrawn", VStack({}, Text("a").id("k")),
         VStack({}, Button("a", [] {}).id("k")), "children ; "},
        {"a toggle flips: the toggle is replaced",
         VStack({}, Toggle("On", Binding<bool>::constant(false))), VStack({}, Toggle("On", Binding<bool>::constant(true))),
         "replace toggle#0; "},
        {"a button's label child changes: only the child",
         VStack({}, Button([] {}, HStack({}, Image("cpu").foreground(Color::secondary()), Text("Models")))),
         VStack({}, Button([] {}, HStack({}, Image("cpu").foreground(Color::tint()), Text("Models")))),
         "replace button#0/hstack#0/image#0; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(TreeDiff::diff(tree(c.before), tree(c.after))), c.patches);
    }
}

TEST_F(TreeDiffTest, PatchesCarryTheNewHtmlOfTheirNode)
{
    const auto r = TreeDiff::diff(tree(row({"a"}, "T")), tree(row({"a"}, "<b>")));
    ASSERT_EQ(r.patches.size(), 1u);
    EXPECT_EQ(r.patches[0].html, "<span data-n=\"text#0\" class=\"k k-text\">&lt;b&gt;</span>");
    EXPECT_EQ(r.redrawnNodes, 1u);
}

} // namespace
} // namespace veln::ui
