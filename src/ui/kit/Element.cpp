#include "ui/kit/Element.h"

#include "ui/kit/Number.h"

#include <utility>

namespace veln::ui {

const char* toString(Alignment value)
{
    switch (value) {
    case Alignment::center: return "center";
    case Alignment::leading: return "leading";
    case Alignment::trailing: return "trailing";
    case Alignment::top: return "top";
    case Alignment::bottom: return "bottom";
    case Alignment::topLeading: return "topLeading";
    case Alignment::topTrailing: return "topTrailing";
    case Alignment::bottomLeading: return "bottomLeading";
    case Alignment::bottomTrailing: return "bottomTrailing";
    case Alignment::firstTextBaseline: return "firstTextBaseline";
    }
    return "center";
}

const char* toString(ButtonStyle value)
{
    switch (value) {
    case ButtonStyle::automatic: return "automatic";
    case ButtonStyle::plain: return "plain";
    case ButtonStyle::borderless: return "borderless";
    case ButtonStyle::bordered: return "bordered";
    case ButtonStyle::borderedProminent: return "borderedProminent";
    }
    return "automatic";
}

const char* toString(ToggleStyle value)
{
    switch (value) {
    case ToggleStyle::automatic: return "automatic";
    case ToggleStyle::switchStyle: return "switch";
    case ToggleStyle::checkbox: return "checkbox";
    }
    return "automatic";
}

const char* toString(PickerStyle value)
{
    switch (value) {
    case PickerStyle::automatic: return "automatic";
    case PickerStyle::menu: return "menu";
    case PickerStyle::segmented: return "segmented";
    }
    return "automatic";
}

const char* toString(ControlSize value)
{
    switch (value) {
    case ControlSize::mini: return "mini";
    case ControlSize::small: return "small";
    case ControlSize::regular: return "regular";
    case ControlSize::large: return "large";
    }
    return "regular";
}

const char* toString(Material value)
{
    switch (value) {
    case Material::ultraThin: return "ultraThin";
    case Material::thin: return "thin";
    case Material::regular: return "regular";
    case Material::thick: return "thick";
    }
    return "regular";
}

void Element::set(std::string name, double value)
{
    m_props[std::move(name)] = formatNumber(value);
}

bool Element::hasAny(std::initializer_list<const char*> names) const
{
    for (const char* name : names) {
        if (m_props.count(name))
            return true;
    }
    return false;
}

void Element::wrap()
{
    Element inner = std::move(*this);
    *this = Element(NodeKind::box);
    // The identity and the list key belong to the outermost element.
    m_id = std::exchange(inner.m_id, {});
    m_key = std::exchange(inner.m_key, {});
    m_branch = std::exchange(inner.m_branch, {});
    m_children.push_back(std::move(inner));
}

namespace {

// Properties after which padding or a frame no longer fits on the same element: they would be
// drawn inside it instead of around it.
#define VELN_UI_OUTER "background", "border", "shadow", "radius", "clip", "offsetX", "offsetY"
#define VELN_UI_FRAME "width", "height", "minWidth", "maxWidth", "minHeight", "maxHeight", "idealWidth", "idealHeight"

// A button draws its own bezel: padding on the node itself would widen the bezel instead of
// leaving room around it. (A field's or editor's own padding reads as its text inset, which the
// panes rely on.)
bool drawsOwnChrome(NodeKind kind)
{
    return kind == NodeKind::button;
}

} // namespace

Element& Element::id(std::string slot) &
{
    m_id = std::move(slot);
    return *this;
}

Element& Element::font(const Font& f) &
{
    if (f.style)
        set("font", toString(*f.style));
    else
        erase("font");
    set("fontSize", f.size);
    if (f.weight)
        set("weight", toString(*f.weight));
    if (f.design != FontDesign::standard)
        set("design", toString(f.design));
    return *this;
}

Element& Element::fontWeight(FontWeight weight) &
{
    set("weight", toString(weight));
    return *this;
}

Element& Element::bold() &
{
    return fontWeight(FontWeight::bold);
}

Element& Element::foreground(const Color& color) &
{
    set("color", color.describe());
    return *this;
}

Element& Element::tracking(double points) &
{
    set("tracking", points);
    return *this;
}

Element& Element::textCase(TextCase textCase) &
{
    set("textCase", textCase == TextCase::upper ? "upper" : "lower");
    return *this;
}

Element& Element::lineLimit(int lines) &
{
    set("lineLimit", std::to_string(lines));
    return *this;
}

Element& Element::truncation(Truncation mode) &
{
    set("truncation", mode == Truncation::head ? "head" : mode == Truncation::middle ? "middle" : "tail");
    return *this;
}

Element& Element::multilineAlignment(Alignment alignment) &
{
    set("textAlign", toString(alignment));
    return *this;
}

Element& Element::monospacedDigit() &
{
    set("monospacedDigit", "true");
    return *this;
}

Element& Element::lineSpacing(double points) &
{
    set("lineSpacing", points);
    return *this;
}

Element& Element::selectable() &
{
    set("selectable", "true");
    return *this;
}

Element& Element::fixedVertical() &
{
    set("fixedVertical", "true");
    return *this;
}

Element& Element::frame(const FrameSpec& spec) &
{
    if (hasAny({VELN_UI_OUTER, VELN_UI_FRAME}))
        wrap();
    auto put = [this](const char* name, const std::optional<double>& v) {
        if (v)
            set(name, *v);
    };
    put("width", spec.width);
    put("height", spec.height);
    put("minWidth", spec.minWidth);
    put("idealWidth", spec.idealWidth);
    put("maxWidth", spec.maxWidth);
    put("minHeight", spec.minHeight);
    put("idealHeight", spec.idealHeight);
    put("maxHeight", spec.maxHeight);
    if (spec.alignment != Alignment::center)
        set("frameAlign", toString(spec.alignment));
    return *this;
}

Element& Element::frame(double width, double height, Alignment alignment) &
{
    FrameSpec spec;
    spec.width = width;
    spec.height = height;
    spec.alignment = alignment;
    return frame(spec);
}

Element& Element::padding(double points) &
{
    return padding(Edge::all, points);
}

Element& Element::padding(Edge edges, double points) &
{
    if (hasAny({VELN_UI_OUTER, VELN_UI_FRAME}) || drawsOwnChrome(m_kind))
        wrap();
    const auto bits = static_cast<unsigned>(edges);
    // Paddings add up, as nested padding modifiers do.
    auto add = [&](unsigned bit, const char* name) {
        if (!(bits & bit))
            return;
        const auto it = m_props.find(name);
        const double before = it == m_props.end() ? 0 : std::stod(it->second);
        set(name, before + points);
    };
    add(1, "padTop");
    add(2, "padLeading");
    add(4, "padBottom");
    add(8, "padTrailing");
    return *this;
}

Element& Element::layoutPriority(double priority) &
{
    set("layoutPriority", priority);
    return *this;
}

Element& Element::ignoresSafeArea() &
{
    set("ignoresSafeArea", "true");
    return *this;
}

Element& Element::background(const Color& color, double cornerRadius) &
{
    if (hasAny({"background", "border", "shadow", "offsetX", "offsetY"}))
        wrap();
    set("background", color.describe());
    if (cornerRadius > 0)
        set("radius", cornerRadius);
    return *this;
}

Element& Element::background(Material material, double cornerRadius) &
{
    if (hasAny({"background", "border", "shadow", "offsetX", "offsetY"}))
        wrap();
    set("background", std::string("material.") + toString(material));
    if (cornerRadius > 0)
        set("radius", cornerRadius);
    return *this;
}

Element& Element::background(Element layer) &
{
    // A layered stack whose first layer takes the size of the second.
    Element content = std::move(*this);
    Element stack(NodeKind::zstack);
    stack.m_id = std::exchange(content.m_id, {});
    stack.m_key = std::exchange(content.m_key, {});
    stack.m_branch = std::exchange(content.m_branch, {});
    layer.set("layer", "behind");
    stack.m_children.push_back(std::move(layer));
    stack.m_children.push_back(std::move(content));
    *this = std::move(stack);
    return *this;
}

Element& Element::fill(const Color& color) &
{
    set("fill", color.describe());
    return *this;
}

Element& Element::border(const Color& color, double width, double cornerRadius) &
{
    if (hasAny({"border", "shadow", "offsetX", "offsetY"}))
        wrap();
    set("border", color.describe() + " " + formatNumber(width));
    if (cornerRadius > 0)
        set("radius", cornerRadius);
    return *this;
}

Element& Element::cornerRadius(double radius) &
{
    set("radius", radius);
    set("clip", "true");
    return *this;
}

Element& Element::clipCircle() &
{
    set("clip", "circle");
    return *this;
}

Element& Element::shadow(const Color& color, double radius, double x, double y) &
{
    set("shadow", color.describe() + " " + formatNumber(radius) + " " + formatNumber(x) + " " + formatNumber(y));
    return *this;
}

Element& Element::opacity(double alpha) &
{
    set("opacity", alpha);
    return *this;
}

Element& Element::offset(double x, double y) &
{
    set("offsetX", x);
    set("offsetY", y);
    return *this;
}

Element& Element::blur(double radius) &
{
    set("blur", radius);
    return *this;
}

Element& Element::tint(const Color& color) &
{
    set("tint", color.describe());
    return *this;
}

Element& Element::disabled(bool disabled) &
{
    if (disabled)
        set("disabled", "true");
    else
        erase("disabled");
    return *this;
}

Element& Element::hidden(bool hidden) &
{
    if (hidden)
        set("hidden", "true");
    else
        erase("hidden");
    return *this;
}

Element& Element::help(std::string text) &
{
    set("help", std::move(text));
    return *this;
}

Element& Element::onAppear(std::function<void()> action) &
{
    m_actions.onAppear = std::move(action);
    return *this;
}

Element& Element::onDisappear(std::function<void()> action) &
{
    m_actions.onDisappear = std::move(action);
    return *this;
}

Element& Element::buttonStyle(ButtonStyle style) &
{
    set("style", toString(style));
    return *this;
}

Element& Element::toggleStyle(ToggleStyle style) &
{
    set("style", toString(style));
    return *this;
}

Element& Element::pickerStyle(PickerStyle style) &
{
    set("style", toString(style));
    return *this;
}

Element& Element::controlSize(ControlSize size) &
{
    set("controlSize", toString(size));
    return *this;
}

Element& Element::labelsHidden() &
{
    set("labelHidden", "true");
    return *this;
}

Element& Element::defaultAction() &
{
    set("defaultAction", "true");
    return *this;
}

Element& Element::showsIndicators(bool shows) &
{
    set("indicators", shows ? "true" : "false");
    return *this;
}

Element Element::component(std::string name, std::function<Element(ViewContext&)> body)
{
    Element e;
    e.m_role = Role::component;
    e.m_componentName = std::move(name);
    e.m_body = std::move(body);
    return e;
}

Element Element::group(std::vector<Element> children)
{
    Element e;
    e.m_role = Role::group;
    e.m_children = std::move(children);
    return e;
}

#undef VELN_UI_OUTER
#undef VELN_UI_FRAME

} // namespace veln::ui
