#include "ui/kit/Views.h"

namespace veln::ui {

namespace detail {

Element stack(NodeKind kind, const StackSpec& spec, std::vector<Element> children)
{
    Element e(kind);
    const Alignment natural = kind == NodeKind::vstack ? Alignment::center : Alignment::center;
    if (spec.alignment != natural)
        e.set("align", toString(spec.alignment));
    if (spec.spacing)
        e.set("spacing", *spec.spacing);
    e.children() = std::move(children);
    return e;
}

} // namespace detail

Element Text(std::string text)
{
    Element e(NodeKind::text);
    e.set("text", std::move(text));
    return e;
}

Element Image(std::string systemName)
{
    Element e(NodeKind::image);
    e.set("symbol", std::move(systemName));
    return e;
}

namespace {

std::string base64Of(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

} // namespace

Element Image(const PngBytes& png)
{
    Element e(NodeKind::image);
    // Node properties are text: the bytes travel as base64, ready for a data address.
    e.set("png", base64Of(png.bytes));
    return e;
}

Element AppIcon()
{
    Element e(NodeKind::image);
    e.set("appIcon", "true");
    return e;
}

Element Label(std::string title, std::string systemImage)
{
    Element e(NodeKind::label);
    e.set("text", std::move(title));
    e.set("symbol", std::move(systemImage));
    return e;
}

Element Button(std::string title, std::function<void()> action)
{
    Element e(NodeKind::button);
    e.set("text", std::move(title));
    e.actions().onClick = std::move(action);
    return e;
}

Element Button(std::function<void()> action, Element label)
{
    Element e(NodeKind::button);
    e.children().push_back(std::move(label));
    e.actions().onClick = std::move(action);
    return e;
}

namespace {
void bindToggle(Element& e, const Binding<bool>& isOn)
{
    e.set("isOn", isOn.get() ? "true" : "false");
    e.actions().onToggle = [isOn](bool on) { isOn.set(on); };
}
} // namespace

Element Toggle(std::string title, Binding<bool> isOn)
{
    Element e(NodeKind::toggle);
    e.set("label", std::move(title));
    bindToggle(e, isOn);
    return e;
}

Element Toggle(Binding<bool> isOn, Element label)
{
    Element e(NodeKind::toggle);
    bindToggle(e, isOn);
    e.children().push_back(std::move(label));
    return e;
}

Element Picker(std::string title, Binding<std::string> selection, std::vector<PickerOption> options)
{
    Element e(NodeKind::picker);
    e.set("label", std::move(title));
    e.set("selection", selection.get());
    for (auto& option : options) {
        Element o(NodeKind::option);
        o.set("value", option.key);
        o.set("text", std::move(option.label));
        o.setKey(std::move(option.key));
        e.children().push_back(std::move(o));
    }
    e.actions().onSelect = [selection](const std::string& key) { selection.set(key); };
    return e;
}

Element TextField(std::string placeholder, Binding<std::string> text)
{
    Element e(NodeKind::textField);
    e.set("placeholder", std::move(placeholder));
    e.set("value", text.get());
    e.actions().onInput = [text](const std::string& value) { text.set(value); };
    return e;
}

Element TextEditor(Binding<std::string> text)
{
    Element e(NodeKind::editor);
    e.set("value", text.get());
    e.actions().onInput = [text](const std::string& value) { text.set(value); };
    return e;
}

Element ProgressView(std::optional<double> value, double total)
{
    Element e(NodeKind::progress);
    if (value) {
        e.set("value", *value);
        e.set("total", total);
    }
    return e;
}

Element Spacer(std::optional<double> minLength)
{
    Element e(NodeKind::spacer);
    if (minLength)
        e.set("minLength", *minLength);
    return e;
}

Element Divider()
{
    return Element(NodeKind::divider);
}

Element Rectangle()
{
    return Element(NodeKind::rectangle);
}

Element RoundedRectangle(double cornerRadius)
{
    Element e(NodeKind::roundedRectangle);
    e.set("radius", cornerRadius);
    return e;
}

Element Capsule()
{
    return Element(NodeKind::capsule);
}

Element Circle()
{
    return Element(NodeKind::circle);
}

namespace {
const char* toString(UnitPoint p)
{
    switch (p) {
    case UnitPoint::top: return "top";
    case UnitPoint::center: return "center";
    case UnitPoint::bottom: return "bottom";
    case UnitPoint::leading: return "leading";
    case UnitPoint::trailing: return "trailing";
    case UnitPoint::topLeading: return "topLeading";
    case UnitPoint::topTrailing: return "topTrailing";
    case UnitPoint::bottomLeading: return "bottomLeading";
    case UnitPoint::bottomTrailing: return "bottomTrailing";
    }
    return "center";
}
} // namespace

Element LinearGradient(std::vector<Color> colors, UnitPoint start, UnitPoint end)
{
    Element e(NodeKind::gradient);
    std::string list;
    for (const Color& c : colors)
        list += (list.empty() ? "" : ",") + c.describe();
    e.set("colors", list);
    e.set("start", toString(start));
    e.set("end", toString(end));
    return e;
}

Element KeyRecorder(KeyRecorderSpec spec)
{
    Element e(NodeKind::recorder);
    e.set("text", std::move(spec.title));
    if (spec.recording)
        e.set("recording", "true");
    e.actions().onClick = std::move(spec.onClick);
    e.actions().onKey = std::move(spec.onKey);
    e.actions().onFlags = std::move(spec.onFlags);
    return e;
}

Element Component(std::string name, std::function<Element(ViewContext&)> body)
{
    return Element::component(std::move(name), std::move(body));
}

Element Group(std::vector<Element> children)
{
    return Element::group(std::move(children));
}

Element If(bool condition, Element then, Element otherwise)
{
    Element chosen = condition ? std::move(then) : std::move(otherwise);
    chosen.setBranch(condition ? "then" : "else");
    return chosen;
}

Element EmptyView()
{
    return Element();
}

} // namespace veln::ui
