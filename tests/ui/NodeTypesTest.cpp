#include "KitFixture.h"

#include "ui/kit/Binding.h"

namespace veln::ui {
namespace {

using test::KitFixture;
using NodeTypesTest = KitFixture;

struct OutlineCase {
    const char* name;
    std::function<Element()> build;
    const char* outline;
};

// Every node type and modifier the windows use, each as the outline it commits. A wrong property
// name, a lost property or a number printed with platform precision shows here.
TEST_F(NodeTypesTest, EachNodeTypeAndModifierCommitsItsProperties)
{
    const OutlineCase cases[] = {
        {"stacks with alignment and spacing",
         [] { return VStack({.alignment = Alignment::leading, .spacing = 14}, HStack({.spacing = 0}), ZStack({.alignment = Alignment::topTrailing})); },
         "vstack # align=leading spacing=14\n  hstack #hstack#0 spacing=0\n  zstack #zstack#0 align=topTrailing\n"},
        {"scroll area without indicators",
         [] { return ScrollView(Text("a")).showsIndicators(false); },
         "scroll # indicators=false\n  text #text#0 text=a\n"},
        {"text with font, weight, colour, tracking, case, line limit and truncation",
         [] {
             return Text("About you").font(Font::caption2()).fontWeight(FontWeight::semibold).tracking(0.6)
                 .textCase(TextCase::upper).foreground(Color::secondary()).lineLimit(1).truncation(Truncation::middle);
         },
         "text # color=secondary font=caption2 fontSize=10 lineLimit=1 text=\"About you\" textCase=upper tracking=0.6 truncation=middle weight=semibold\n"},
        {"system font with size, weight and design",
         [] { return Text("12345").font(Font::system(30, FontWeight::bold, FontDesign::rounded)).monospacedDigit(); },
         "text # design=rounded fontSize=30 monospacedDigit=true text=12345 weight=bold\n"},
        {"symbol image, app icon and label",
         [] { return HStack({}, Image("house.fill").foreground(Color::tint()), AppIcon(), Label("Ready", "checkmark.circle.fill")); },
         "hstack #\n  image #image#0 color=accent symbol=house.fill\n  image #image#1 appIcon=true\n  label #label#0 symbol=checkmark.circle.fill text=Ready\n"},
        {"buttons in the three styles and a control size",
         [] {
             return VStack({}, Button("Send", [] {}).buttonStyle(ButtonStyle::borderedProminent).controlSize(ControlSize::small),
                           Button("Clear", [] {}).buttonStyle(ButtonStyle::borderless),
                           Button([] {}, Text("Row")).buttonStyle(ButtonStyle::plain));
         },
         "vstack #\n  button #button#0 controlSize=small style=borderedProminent text=Send\n"
         "  button #button#1 style=borderless text=Clear\n  button #button#2 style=plain\n    text #button#2/text#0 text=Row\n"},
        {"switch and mini toggle with a hidden label",
         [] {
             return Toggle("Enabled", Binding<bool>::constant(true)).toggleStyle(ToggleStyle::switchStyle)
                 .controlSize(ControlSize::mini).labelsHidden();
         },
         "toggle # controlSize=mini isOn=true label=Enabled labelHidden=true style=switch\n"},
        {"pop-up and segmented pickers with their options",
         [] {
             return VStack({}, Picker("Updates", Binding<std::string>::constant("beta"), {{"stable", "Stable"}, {"beta", "Beta"}}),
                           Picker("", Binding<std::string>::constant("bug"), {{"bug", "Bug report"}}).pickerStyle(PickerStyle::segmented));
         },
         "vstack #\n  picker #picker#0 label=Updates selection=beta\n    option #picker#0/stable text=Stable value=stable\n"
         "    option #picker#0/beta text=Beta value=beta\n  picker #picker#1 label=\"\" selection=bug style=segmented\n"
         "    option #picker#1/bug text=\"Bug report\" value=bug\n"},
        {"text field and editor",
         [] { return VStack({}, TextField("Name", Binding<std::string>::constant("Ada")), TextEditor(Binding<std::string>::constant("a\nb"))); },
         "vstack #\n  textField #textField#0 placeholder=Name value=Ada\n  editor #editor#0 value=\"a\\nb\"\n"},
        {"determinate and indeterminate progress",
         [] { return HStack({}, ProgressView(0.125).frame({.width = 80}), ProgressView()); },
         "hstack #\n  progress #progress#0 total=1 value=0.125 width=80\n  progress #progress#1\n"},
        {"spacer with a minimum length and a divider",
         [] { return VStack({}, Spacer(0), Divider().opacity(0.5)); },
         "vstack #\n  spacer #spacer#0 minLength=0\n  divider #divider#0 opacity=0.5\n"},
        {"shapes and a gradient",
         [] {
             return ZStack({}, Rectangle().fill(Color::windowBackground()),
                           LinearGradient({Color::accent().opacity(0.16), Color::clear()}, UnitPoint::top, UnitPoint::center),
                           Circle().fill(Color::purple().opacity(0.14)).frame(280, 280).blur(90).offset(160, 120),
                           RoundedRectangle(8).fill(Color::quaternary().opacity(0.5)), Capsule());
         },
         "zstack #\n  rectangle #rectangle#0 fill=windowBackground\n"
         "  gradient #gradient#0 colors=\"accent@0.16,clear\" end=center start=top\n"
         "  circle #circle#0 blur=90 fill=purple@0.14 height=280 offsetX=160 offsetY=120 width=280\n"
         "  roundedRectangle #roundedRectangle#0 fill=quaternary@0.5 radius=8\n  capsule #capsule#0\n"},
        {"the key recorder while recording",
         [] { return KeyRecorder({.title = "Press keys…", .recording = true}).frame(110, 24); },
         "recorder # height=24 recording=true text=\"Press keys…\" width=110\n"},
        {"card frame: padding, frame, material background, border, shadow",
         [] {
             return VStack({.alignment = Alignment::leading, .spacing = 10}, Text("x"))
                 .padding(16)
                 .frame({.maxWidth = infinity, .alignment = Alignment::leading})
                 .background(Material::regular, 18)
                 .border(Color::white().opacity(0.1), 0.5, 18)
                 .shadow(Color::black().opacity(0.1), 10, 0, 4);
         },
         "vstack # align=leading background=material.regular border=\"white@0.1 0.5\" frameAlign=leading maxWidth=inf "
         "padBottom=16 padLeading=16 padTop=16 padTrailing=16 radius=18 shadow=\"black@0.1 10 0 4\" spacing=10\n  text #text#0 text=x\n"},
        {"padding after a background goes around it",
         [] { return Text("Tab").background(Color::primary().opacity(0.07), 7).padding(Edge::horizontal, 4); },
         "box # padLeading=4 padTrailing=4\n  text #text#0 background=primary@0.07 radius=7 text=Tab\n"},
        {"padding on a button goes around its bezel, not inside",
         [] {
             return VStack({}, Button("Go", [] {}).buttonStyle(ButtonStyle::borderedProminent).padding(16),
                           Toggle("On", Binding<bool>::constant(true)).padding(14));
         },
         "vstack #\n  box #box#0 padBottom=16 padLeading=16 padTop=16 padTrailing=16\n"
         "    button #box#0/button#0 style=borderedProminent text=Go\n"
         "  toggle #toggle#0 isOn=true label=On padBottom=14 padLeading=14 padTop=14 padTrailing=14\n"},
        {"a view layered behind",
         [] { return Text("Row").background(RoundedRectangle(8).fill(Color::tint().opacity(0.14))); },
         "zstack #\n  roundedRectangle #roundedRectangle#0 fill=accent@0.14 layer=behind radius=8\n  text #text#0 text=Row\n"},
        {"opacity, offset, corner radius clip, disabled, hidden and help",
         [] {
             return HStack({}, AppIcon().frame(26, 26).cornerRadius(7), Text("a").hidden(),
                           Button("Go", [] {}).disabled().help("Not now"));
         },
         "hstack #\n  image #image#0 appIcon=true clip=true height=26 radius=7 width=26\n  text #text#0 hidden=true text=a\n"
         "  button #button#0 disabled=true help=\"Not now\" text=Go\n"},
        {"explicit ids and list keys as slots",
         [] {
             std::vector<std::string> apps = {"com.a", "com.b"};
             return VStack({}, Text("t").id("title"), ForEach(apps, [](const std::string& a) { return a; }, [](const std::string& a) { return Text(a); }));
         },
         "vstack #\n  text #title text=t\n  text #com.a text=com.a\n  text #com.b text=com.b\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outlineOf(c.build()), c.outline);
    }
}

TEST_F(NodeTypesTest, SiblingsThatShareAnIdOrAListKeyAreRefused)
{
    const std::vector<std::string> twice = {"a", "a"};
    EXPECT_THROW(outlineOf(ForEach(twice, [](const std::string& s) { return s; }, [](const std::string& s) { return Text(s); })),
                 std::logic_error);
    EXPECT_THROW(outlineOf(VStack({}, Text("1").id("x"), Text("2").id("x"))), std::logic_error);
    // The same key under different parents is fine: ids nest.
    EXPECT_NO_THROW(outlineOf(VStack({}, VStack({}, Text("1").id("x")), VStack({}, Text("2").id("x")))));
}

TEST_F(NodeTypesTest, ComponentsNameTheirSlotAndBranchesGetTheirOwn)
{
    const std::string outline = outlineOf(VStack({}, Component("sidebar", [](ViewContext&) { return Text("s"); }),
                                                 Component("row", [](ViewContext&) { return Text("1"); }),
                                                 Component("row", [](ViewContext&) { return Text("2"); }),
                                                 If(true, Text("yes"), Text("no")), Text("after")));
    EXPECT_EQ(outline, "vstack #\n  text #sidebar text=s\n  text #row text=1\n  text #row#1 text=2\n"
                       "  text #then:text#0 text=yes\n  text #text#0 text=after\n");
}

TEST_F(NodeTypesTest, ModifiersOnAComponentApplyAroundItsBody)
{
    struct Case {
        const char* name;
        Element element;
        const char* outline;
    };
    const auto plain = [](ViewContext&) { return Text("r"); };
    const auto decorated = [](ViewContext&) { return Text("r").background(Color::white(), 4); };
    const auto framed = [](ViewContext&) { return Text("r").frame(20, 10); };
    Case cases[] = {
        {"a frame joins a plain body", Component("rec", plain).frame(110, 24), "text # height=24 text=r width=110\n"},
        {"padding goes around a decorated body", Component("rec", decorated).padding(8),
         "box # padBottom=8 padLeading=8 padTop=8 padTrailing=8\n  text #text#0 background=white radius=4 text=r\n"},
        {"a frame over the body's own frame wraps it", Component("rec", framed).frame(110, 24),
         "box # height=24 width=110\n  text #text#0 height=10 text=r width=20\n"},
        {"an opacity joins a framed body", Component("rec", framed).opacity(0.5), "text # height=10 opacity=0.5 text=r width=20\n"},
    };
    for (auto& c : cases)
        EXPECT_EQ(outlineOf(std::move(c.element)), c.outline) << c.name;

    int appeared = 0;
    auto h = host([&](ViewContext&) { return Component("rec", plain).onAppear([&] { ++appeared; }); });
    EXPECT_EQ(appeared, 1) << "the component's onAppear reaches its node";
}

} // namespace
} // namespace veln::ui
