#include "KitFixture.h"

#include "platform/KeyEvent.h"

namespace veln::ui {
namespace {

using test::KitFixture;
using ViewDriverTest = KitFixture;

struct Model {
    Published<bool> launch{false};
    Published<std::string> channel{"beta"};
    Published<std::string> profile{""};
    Published<std::string> recorded{""};
};

std::shared_ptr<WindowHost> panel(Model& m)
{
    return WindowHost::create("Panel", {640, 640}, [&m](ViewContext& ctx) {
        ctx.observe(m.launch);
        ctx.observe(m.channel);
        ctx.observe(m.profile);
        ctx.observe(m.recorded);
        auto recording = ctx.state<bool>("recording", false);
        return VStack({}, Toggle("Launch at login", bind(m.launch)).id("launch"),
                      Picker("Updates", bind(m.channel), {{"stable", "Stable"}, {"beta", "Beta"}}).id("updates"),
                      TextEditor(bind(m.profile)).id("profile"),
                      Button([] {}, HStack({}, Image("paperplane.fill"), Text("Send"))).id("send").disabled(m.profile.get().empty()),
                      KeyRecorder({.title = m.recorded.get().empty() ? "⎋" : m.recorded.get(),
                                   .recording = recording.get(),
                                   .onClick = [recording] { recording.set(true); },
                                   .onKey = [recording, &m](std::int64_t code, std::uint64_t flags) {
                                       m.recorded = std::to_string(code) + "/" + std::to_string(flags);
                                       recording.set(false);
                                   }})
                          .id("recorder"));
    });
}

TEST_F(ViewDriverTest, ActionsReachTheStoresThroughTheSameDispatchAsThePage)
{
    Model m;
    ViewDriver w(panel(m));
    w.find(byId("launch")).toggle(true);
    EXPECT_TRUE(m.launch.get());
    w.find(byId("launch")).toggle(true);
    EXPECT_TRUE(m.launch.get()) << "the value meant, not a flip: sent twice, still on";
    w.find(byText("Launch at login")).toggle();
    EXPECT_FALSE(m.launch.get());

    w.find(byId("updates")).select("stable");
    EXPECT_EQ(m.channel.get(), "stable");
    EXPECT_EQ(w.find(byId("updates")).text(), "Stable");

    EXPECT_FALSE(w.find(byId("send")).enabled());
    EXPECT_THROW(w.find(byText("Send")).click(), std::runtime_error) << "acting on a disabled node";
    w.find(byId("profile")).type("Hi é");
    EXPECT_EQ(m.profile.get(), "Hi é");
    EXPECT_TRUE(w.find(byId("send")).enabled());
    EXPECT_NO_THROW(w.find(byText("Send")).click()) << "a click on the label reaches the button";

    w.find(byId("recorder")).click();
    EXPECT_EQ(w.find(byId("recorder")).prop("recording"), "true");
    w.find(byId("recorder")).press(KeyCode::escape, EventFlags::control);
    EXPECT_EQ(m.recorded.get(), "53/262144");
    EXPECT_EQ(w.find(byId("recorder")).prop("recording"), "");
}

TEST_F(ViewDriverTest, FindWantsExactlyOneNode)
{
    Model m;
    ViewDriver w(panel(m));
    EXPECT_THROW(w.find(byText("Nothing")), std::runtime_error);
    auto h = WindowHost::create("Twice", {100, 100}, [](ViewContext&) { return VStack({}, Text("x"), Text("x")); });
    ViewDriver twice(h);
    EXPECT_THROW(twice.find(byText("x")), std::runtime_error);
    EXPECT_EQ(twice.findAll(byText("x")).size(), 2u);
}

TEST_F(ViewDriverTest, ANodeThatLeftTheTreeCannotBeActedOn)
{
    Published<bool> shown{true};
    auto h = WindowHost::create("Gone", {100, 100}, [&](ViewContext& ctx) {
        ctx.observe(shown);
        return VStack({}, If(shown.get(), Button("Go", [] {}).id("go")));
    });
    ViewDriver w(h);
    auto go = w.find(byText("Go"));
    shown = false;
    EXPECT_FALSE(go.present());
    EXPECT_FALSE(go.enabled());
    EXPECT_THROW(go.click(), std::runtime_error);
}

TEST_F(ViewDriverTest, ReturnReachesTheFirstDefaultButtonUnlessItIsDisabled)
{
    Published<bool> blocked{false};
    std::vector<std::string> pressed;
    auto h = WindowHost::create("Sheet", {200, 100}, [&](ViewContext& ctx) {
        ctx.observe(blocked);
        return HStack({}, Button("Cancel", [&] { pressed.push_back("cancel"); }),
                      Button("Save", [&] { pressed.push_back("save"); }).defaultAction().disabled(blocked.get()),
                      Button("Later", [&] { pressed.push_back("later"); }).defaultAction());
    });
    ViewDriver w(h);
    EXPECT_TRUE(w.pressReturn());
    EXPECT_EQ(pressed, std::vector<std::string>{"save"});
    blocked = true;
    EXPECT_FALSE(w.pressReturn()) << "a disabled default button lets Return pass";
    EXPECT_EQ(pressed.size(), 1u);

    ViewDriver none(WindowHost::create("Plain", {100, 100}, [&](ViewContext&) {
        return Button("Go", [&] { pressed.push_back("go"); });
    }));
    EXPECT_FALSE(none.pressReturn());
    EXPECT_EQ(pressed.size(), 1u);
}

} // namespace
} // namespace veln::ui
