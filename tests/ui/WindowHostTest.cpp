#include "KitFixture.h"

#include "base/Published.h"

namespace veln::ui {
namespace {

using test::KitFixture;
using WindowHostTest = KitFixture;

TEST_F(WindowHostTest, AssignmentsInOneTurnRenderOnceOnTheNextTurn)
{
    Published<int> count{0};
    auto h = host([&](ViewContext& ctx) {
        ctx.observe(count);
        return VStack({}, Text(std::to_string(count.get())), Text("b"), Text("c"));
    });
    std::vector<ViewUpdate> updates;
    auto sub = h->onUpdate([&](const ViewUpdate& u) { updates.push_back(u); });
    EXPECT_EQ(h->renderCount(), 1u);

    count = 1;
    count = 2;
    count = 3;
    EXPECT_EQ(h->renderCount(), 1u) << "no render inside the turn that assigned";
    t.loop.runPending();
    EXPECT_EQ(h->renderCount(), 2u);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].version, 2u);
    ASSERT_EQ(updates[0].patches.size(), 1u);
    EXPECT_FALSE(updates[0].whole);
    EXPECT_EQ(updates[0].patches[0].html, "<span data-n=\"text#0\" class=\"k k-text\">3</span>");

    // A render that changes nothing reports nothing and keeps the version.
    count = 3;
    t.loop.runPending();
    EXPECT_EQ(h->renderCount(), 3u);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_EQ(h->version(), 2u);
}

TEST_F(WindowHostTest, WhenMostOfTheWindowChangedTheUpdateIsTheWholeWindow)
{
    Published<int> count{0};
    auto h = host([&](ViewContext& ctx) {
        ctx.observe(count);
        const std::string n = std::to_string(count.get());
        return VStack({}, Text(n), Text(n + "b"), Text(n + "c"));
    });
    std::vector<ViewUpdate> updates;
    auto sub = h->onUpdate([&](const ViewUpdate& u) { updates.push_back(u); });
    count = 1;
    t.loop.runPending();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0].whole) << "three of four nodes redrawn: patches would cost more";
    EXPECT_TRUE(updates[0].patches.empty());
    EXPECT_NE(h->html().find(">1b<"), std::string::npos);
}

TEST_F(WindowHostTest, ViewStateLivesWhileItsComponentIsInTheTree)
{
    Published<bool> showCounter{true};
    auto counter = [](ViewContext& ctx) {
        auto n = ctx.state<int>("n", 0);
        return Button("Count " + std::to_string(n.get()), [n] { n.set(n.get() + 1); }).id("b");
    };
    auto h = host([&](ViewContext& ctx) {
        ctx.observe(showCounter);
        return VStack({}, If(showCounter.get(), Component("counter", counter)));
    });
    ViewDriver w(h);
    w.find(byText("Count 0")).click();
    w.find(byText("Count 1")).click();
    EXPECT_EQ(w.find(byId("then:counter")).text(), "Count 2");
    EXPECT_EQ(h->stateCount(), 1u);

    // Switching pane away keeps nothing: the state goes with the component.
    showCounter = false;
    w.settle();
    EXPECT_EQ(h->stateCount(), 0u);
    showCounter = true;
    w.settle();
    EXPECT_EQ(w.find(byId("then:counter")).text(), "Count 0");
}

TEST_F(WindowHostTest, BranchesHaveTheirOwnStateAndListItemsKeepTheirsWhenReordered)
{
    Published<std::vector<std::string>> items{{"a", "b"}};
    Published<bool> first{true};
    auto cell = [](const std::string& name) {
        return Component("cell", [name](ViewContext& ctx) {
            auto taps = ctx.state<int>("taps", 0);
            return Button(name + ":" + std::to_string(taps.get()), [taps] { taps.set(taps.get() + 1); });
        });
    };
    auto h = host([&](ViewContext& ctx) {
        ctx.observe(items);
        ctx.observe(first);
        return VStack({}, ForEach(items.get(), [](const std::string& s) { return s; }, cell),
                      If(first.get(), cell("x"), cell("y")));
    });
    ViewDriver w(h);
    w.find(byText("b:0")).click();
    w.find(byText("x:0")).click();
    items = {"b", "a"};
    w.settle();
    EXPECT_TRUE(w.exists(byText("b:1"))) << "the state follows the key, not the position";
    EXPECT_TRUE(w.exists(byText("a:0")));
    first = false;
    w.settle();
    EXPECT_TRUE(w.exists(byText("y:0"))) << "the other branch starts fresh";
    first = true;
    w.settle();
    EXPECT_TRUE(w.exists(byText("x:0"))) << "and the first branch's state went when it left";
}

TEST_F(WindowHostTest, TimersAndAppearHooksRunOnTheLoopAndDieWithTheWindow)
{
    int ticks = 0;
    std::vector<std::string> hooks;
    Published<bool> shown{true};
    auto h = host([&](ViewContext& ctx) {
        ctx.observe(shown);
        ctx.every("refresh", Millis(1500), [&] { ++ticks; });
        return VStack({}, If(shown.get(), Text("panel").onAppear([&] { hooks.push_back("appear"); })
                                              .onDisappear([&] { hooks.push_back("disappear"); })));
    });
    EXPECT_EQ(hooks, std::vector<std::string>{"appear"});
    t.loop.advance(Millis(1499));
    EXPECT_EQ(ticks, 0);
    t.loop.advance(Millis(1));
    EXPECT_EQ(ticks, 1);
    t.loop.advance(Millis(3000));
    EXPECT_EQ(ticks, 3);

    shown = false;
    t.loop.runPending();
    shown = true;
    t.loop.runPending();
    EXPECT_EQ(hooks, (std::vector<std::string>{"appear", "disappear", "appear"}));

    // Closing the window drops the host: no tick, no render, no hook afterwards.
    shown = false;
    h.reset();
    t.loop.advance(Millis(10000));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(hooks.size(), 3u);
}

TEST_F(WindowHostTest, ActionsOnMissingHiddenOrDisabledNodesAreDroppedWithAReason)
{
    int clicks = 0;
    auto h = host([&](ViewContext&) {
        return VStack({}, Button("a", [&] { ++clicks; }).id("a"), Button("b", [&] { ++clicks; }).id("b").disabled(),
                      VStack({}, Button("c", [&] { ++clicks; }).id("c")).id("box").hidden(), Text("d").id("d"));
    });
    struct Case {
        const char* id;
        ViewEvent::Type type;
        const char* refusal;
    };
    const Case cases[] = {
        {"a", ViewEvent::Type::click, ""},
        {"gone", ViewEvent::Type::click, "no node"},
        {"b", ViewEvent::Type::click, "disabled"},
        {"box/c", ViewEvent::Type::click, "hidden"},
        {"d", ViewEvent::Type::click, "no click action"},
        {"a", ViewEvent::Type::toggle, "no toggle action"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ViewEvent e{c.type, c.id, "true", 0, 0};
        EXPECT_EQ(h->refusal(e), c.refusal);
        EXPECT_EQ(h->dispatch(e), std::string(c.refusal).empty());
    }
    EXPECT_EQ(clicks, 1);
}

// A window too large for the screen may be made smaller down to what the body's outermost frame
// allows, along each axis it names; no smaller along one it does not.
TEST_F(WindowHostTest, TheMinimumSizeIsWhatTheOutermostFrameAllows)
{
    struct Case {
        const char* name;
        FrameSpec frame;
        Size minimum;
    };
    const Case cases[] = {
        {"both axes", FrameSpec{.minWidth = 600, .minHeight = 760, .maxHeight = infinity}, {600, 760}},
        {"one axis", FrameSpec{.minHeight = 500}, {640, 500}},
        {"none named", FrameSpec{.maxWidth = infinity}, {640, 860}},
        {"never above the fitting size", FrameSpec{.minWidth = 700, .minHeight = 900}, {640, 860}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = WindowHost::create("Sized", {640, 860}, [&](ViewContext&) { return Text("a").frame(c.frame); });
        EXPECT_EQ(h->minimumSize(), c.minimum);
    }
}

} // namespace
} // namespace veln::ui
