#include "KitFixture.h"

#include "ui/kit/HtmlRenderer.h"

namespace veln::ui {
namespace {

using test::KitFixture;
using HtmlRendererTest = KitFixture;

std::string htmlOf(Element e)
{
    return KitFixture::host([e](ViewContext&) { return e; })->html();
}

// Text from anywhere can end up in a window: it must never become markup.
TEST_F(HtmlRendererTest, EveryTextAndAttributeValueIsEscaped)
{
    const std::string nasty = "<script>alert(\"x\")</script> & 'y'";
    const struct {
        const char* name;
        Element element;
        const char* contains;
    } cases[] = {
        {"text", Text(nasty), "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;y&#39;"},
        {"button title", Button(nasty, [] {}), "&lt;script&gt;"},
        {"help text in an attribute", Text("a").help(nasty), "title=\"&lt;script&gt;alert(&quot;x&quot;)"},
        {"text field value in an attribute", TextField(nasty, Binding<std::string>::constant(nasty)), "value=\"&lt;script&gt;"},
        {"editor text", TextEditor(Binding<std::string>::constant(nasty)), "&lt;/script&gt;"},
        {"an explicit id", VStack({}, Text("a").id("\"><script>")), "data-n=\"&quot;&gt;&lt;script&gt;\""},
        {"picker option", Picker("p", Binding<std::string>::constant("k"), {{"\"k", "<b>"}}), "value=\"&quot;k\">&lt;b&gt;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = htmlOf(c.element);
        EXPECT_EQ(html.find("<script"), std::string::npos) << html;
        EXPECT_NE(html.find(c.contains), std::string::npos) << html;
    }
}

TEST_F(HtmlRendererTest, LayoutTravelsAsCssTextAndControlsNameTheirAction)
{
    EXPECT_EQ(htmlOf(VStack({.alignment = Alignment::leading, .spacing = 14}, Text("a")).padding(Edge::horizontal, 18)),
              "<div data-n=\"\" class=\"k k-vstack\" data-s=\"gap:14px;align-items:flex-start;padding:0px 18px 0px 18px;\">"
              "<span data-n=\"text#0\" class=\"k k-text\">a</span></div>");
    EXPECT_EQ(htmlOf(Toggle("On", Binding<bool>::constant(true)).controlSize(ControlSize::mini)),
              "<label data-n=\"\" class=\"k k-toggle cs-mini\"><span class=\"tl\">On</span>"
              "<input type=\"checkbox\" data-a=\"toggle\" role=\"switch\" checked></label>");
    EXPECT_EQ(htmlOf(Text("x").foreground(Color::accent().opacity(0.5))),
              "<span data-n=\"\" class=\"k k-text\" data-s=\"color:color-mix(in srgb, var(--c-accent) 50%, transparent);\">x</span>");
    EXPECT_NE(htmlOf(Button("Go", [] {}).disabled()).find("data-a=\"click\" type=\"button\" disabled"), std::string::npos);
    // A raised priority keeps its size in a row; the default and a lowered one shrink with the rest.
    EXPECT_NE(htmlOf(Text("On").layoutPriority(1)).find("class=\"k k-text lp\""), std::string::npos);
    EXPECT_EQ(htmlOf(Text("On").layoutPriority(-1)).find(" lp"), std::string::npos);
}

TEST_F(HtmlRendererTest, APictureTravelsAsADataAddressOfItsPngBytes)
{
    const struct {
        std::string bytes;
        const char* base64;
    } cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {std::string("\x00\xff\x10\x80", 4), "AP8QgA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base64);
        EXPECT_EQ(htmlOf(Image(PngBytes{c.bytes})),
                  std::string("<span data-n=\"\" class=\"k k-image\"><img alt=\"\" src=\"data:image/png;base64,") + c.base64 +
                      "\"></span>");
    }
    // The outline names the picture by its size, not its bytes.
    const auto outline = KitFixture::host([](ViewContext&) { return Image(PngBytes{"Man"}); })->outline();
    EXPECT_EQ(outline, "image # png=<4 base64 bytes>\n");
}

// The page sizes a layered stack to its content; one with a layer that fills what it is offered
// (a background shape) must fill it too, or its fills show as a box the size of its largest
// fixed layer.
TEST_F(HtmlRendererTest, ALayeredStackOrBoxWithAFlexibleChildFillsWhatItIsOffered)
{
    const auto rootClasses = [](Element e) {
        const std::string html = htmlOf(std::move(e));
        const auto start = html.find("class=\"") + 7;
        return html.substr(start, html.find('"', start) - start);
    };
    const struct {
        const char* name;
        Element element;
        const char* classes;
    } cases[] = {
        {"a background rectangle under a fixed circle", ZStack({}, Rectangle(), Circle().frame(320, 320)), "k k-zstack fw fh"},
        {"a gradient only", ZStack({}, LinearGradient({Color::accent(), Color::clear()}, UnitPoint::top, UnitPoint::center)),
         "k k-zstack fw fh"},
        {"fixed layers only", ZStack({}, Circle().frame(320, 320), Text("a")), "k k-zstack"},
        {"a layer as wide as offered", ZStack({}, Text("a").frame(FrameSpec{.maxWidth = infinity}), Text("b")), "k k-zstack fw"},
        {"a nested stack with a fill", ZStack({}, ZStack({}, Rectangle()), Text("a")), "k k-zstack fw fh"},
        {"a fixed frame wins", ZStack({}, Rectangle()).frame(200, 100), "k k-zstack fxw fxh"},
        {"padding around a full-width text", Text("a").frame(FrameSpec{.maxWidth = infinity}).padding(8), "k k-box fw"},
        {"padding around a filled shape", Rectangle().background(Color::accent()).padding(4), "k k-box fw fh"},
        {"padding around a fixed frame", Text("a").frame(40, 20).padding(8), "k k-box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rootClasses(c.element), c.classes);
    }
}

} // namespace
} // namespace veln::ui
