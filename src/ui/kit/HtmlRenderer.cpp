#include "ui/kit/HtmlRenderer.h"

#include "base/HtmlText.h"
#include "ui/kit/Color.h"
#include "ui/kit/Number.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

namespace veln::ui::HtmlRenderer {

namespace {

using HtmlText::appendEscaped;

double number(const Node& n, std::string_view name, double fallback = 0)
{
    const std::string& v = n.prop(name);
    if (v.empty())
        return fallback;
    if (v == "inf")
        return std::numeric_limits<double>::infinity();
    return std::strtod(v.c_str(), nullptr);
}

std::string px(const std::string& value)
{
    return value + "px";
}

std::string cssColor(const std::string& description)
{
    return Color::css(description).value_or("inherit");
}

const char* flexAlign(const std::string& alignment, bool horizontalAxis)
{
    // Maps an alignment to the flex value along one axis of it.
    if (horizontalAxis) {
        if (alignment.find("eading") != std::string::npos)
            return "flex-start";
        if (alignment.find("railing") != std::string::npos)
            return "flex-end";
        return "center";
    }
    if (alignment == "firstTextBaseline")
        return "baseline";
    if (alignment.starts_with("top"))
        return "flex-start";
    if (alignment.starts_with("bottom"))
        return "flex-end";
    return "center";
}

const char* weightValue(const std::string& weight)
{
    if (weight == "medium")
        return "500";
    if (weight == "semibold")
        return "600";
    if (weight == "bold")
        return "700";
    if (weight == "heavy")
        return "800";
    return "400";
}

std::pair<double, double> unitPoint(const std::string& name)
{
    if (name == "top") return {0.5, 0};
    if (name == "bottom") return {0.5, 1};
    if (name == "leading") return {0, 0.5};
    if (name == "trailing") return {1, 0.5};
    if (name == "topLeading") return {0, 0};
    if (name == "topTrailing") return {1, 0};
    if (name == "bottomLeading") return {0, 1};
    if (name == "bottomTrailing") return {1, 1};
    return {0.5, 0.5};
}

std::string gradientCss(const Node& n)
{
    std::vector<std::string> colors;
    std::stringstream list(n.prop("colors"));
    for (std::string c; std::getline(list, c, ',');)
        colors.push_back(cssColor(c));
    if (colors.empty())
        return "none";
    if (colors.size() == 1)
        colors.push_back(colors.front());
    const auto [sx, sy] = unitPoint(n.prop("start"));
    const auto [ex, ey] = unitPoint(n.prop("end"));
    std::string direction;
    double from = 0, to = 100;
    if (sx == ex) {
        direction = ey >= sy ? "to bottom" : "to top";
        from = (ey >= sy ? sy : 1 - sy) * 100;
        to = (ey >= sy ? ey : 1 - ey) * 100;
    } else if (sy == ey) {
        direction = ex >= sx ? "to right" : "to left";
        from = (ex >= sx ? sx : 1 - sx) * 100;
        to = (ex >= sx ? ex : 1 - ex) * 100;
    } else {
        direction = std::string("to ") + (ey > sy ? "bottom" : "top") + " " + (ex > sx ? "right" : "left");
    }
    std::string css = "linear-gradient(" + direction;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const double at = from + (to - from) * static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        css += ", " + colors[i] + " " + formatNumber(at) + "%";
    }
    return css + ")";
}

struct Attributes {
    std::vector<std::string> classes;
    std::string style;
    std::vector<std::pair<std::string, std::string>> extra;

    void css(const char* property, const std::string& value)
    {
        style += property;
        style += ':';
        style += value;
        style += ';';
    }
};

const char* tagOf(NodeKind kind)
{
    switch (kind) {
    case NodeKind::text:
    case NodeKind::image:
    case NodeKind::label:
        return "span";
    case NodeKind::button:
    case NodeKind::recorder:
        return "button";
    case NodeKind::toggle:
        return "label";
    case NodeKind::textField:
        return "input";
    case NodeKind::editor:
        return "textarea";
    case NodeKind::option:
        return "option";
    default:
        return "div";
    }
}

bool isShape(NodeKind kind)
{
    return kind == NodeKind::rectangle || kind == NodeKind::roundedRectangle || kind == NodeKind::capsule ||
        kind == NodeKind::circle || kind == NodeKind::gradient;
}

// Whether a node takes all the room offered along one axis: a shape with no fixed length, anything
// framed to an unbounded length, and a layered stack or a plain box (padding or a background around
// one element) holding such a child: it is as large as its largest child. The page sizes a grid or a
// box to its content, so the container must say so itself.
bool greedy(const Node& n, bool horizontal)
{
    if (n.has(horizontal ? "width" : "height"))
        return false;
    if (n.prop(horizontal ? "maxWidth" : "maxHeight") == "inf")
        return true;
    if (isShape(n.kind))
        return true;
    if (n.kind == NodeKind::zstack || n.kind == NodeKind::box)
        return std::any_of(n.children.begin(), n.children.end(), [&](const Node& c) { return greedy(c, horizontal); });
    return false;
}

Attributes attributesOf(const Node& n)
{
    Attributes a;
    a.classes.push_back("k");
    a.classes.push_back(std::string("k-") + toString(n.kind));
    if (isShape(n.kind))
        a.classes.push_back("shape");

    // Stacks: spacing and alignment.
    if (n.kind == NodeKind::vstack || n.kind == NodeKind::hstack || n.kind == NodeKind::scroll) {
        if (n.has("spacing"))
            a.css("gap", px(n.prop("spacing")));
        const std::string& align = n.prop("align");
        if (!align.empty())
            a.css("align-items", flexAlign(align, n.kind != NodeKind::hstack));
    }
    if (n.kind == NodeKind::zstack) {
        const std::string align = n.propOr("align", "center");
        a.css("justify-items", flexAlign(align, true));
        a.css("align-items", flexAlign(align, false));
    }

    // Frame.
    const auto length = [&](const char* prop, const char* cssName) {
        if (!n.has(prop))
            return;
        const std::string& v = n.prop(prop);
        if (v != "inf")
            a.css(cssName, px(v));
    };
    length("width", "width");
    length("height", "height");
    length("minWidth", "min-width");
    length("maxWidth", "max-width");
    length("minHeight", "min-height");
    length("maxHeight", "max-height");
    if (n.has("width"))
        a.classes.push_back("fxw");
    if (n.has("height"))
        a.classes.push_back("fxh");
    const bool wrapsChildren = n.kind == NodeKind::zstack || n.kind == NodeKind::box;
    if (n.prop("maxWidth") == "inf" || (wrapsChildren && greedy(n, true)))
        a.classes.push_back("fw");
    if (n.prop("maxHeight") == "inf" || (wrapsChildren && greedy(n, false)))
        a.classes.push_back("fh");
    // Raised priority: the stack shrinks its other children first.
    if (number(n, "layoutPriority") > 0)
        a.classes.push_back("lp");
    if (n.has("frameAlign")) {
        const std::string& align = n.prop("frameAlign");
        if (n.kind == NodeKind::text || n.kind == NodeKind::label) {
            a.css("text-align", align.find("eading") != std::string::npos ? "left"
                                : align.find("railing") != std::string::npos ? "right" : "center");
        } else if (n.kind == NodeKind::vstack || n.kind == NodeKind::scroll) {
            if (!n.has("align"))
                a.css("align-items", flexAlign(align, true));
            a.css("justify-content", flexAlign(align, false));
        } else if (n.kind == NodeKind::hstack) {
            a.css("justify-content", flexAlign(align, true));
        } else {
            a.css("justify-content", flexAlign(align, true));
            a.css("align-items", flexAlign(align, false));
        }
    }

    // Padding.
    if (n.has("padTop") || n.has("padLeading") || n.has("padBottom") || n.has("padTrailing")) {
        a.css("padding", px(n.propOr("padTop", "0")) + " " + px(n.propOr("padTrailing", "0")) + " " +
                  px(n.propOr("padBottom", "0")) + " " + px(n.propOr("padLeading", "0")));
    }

    // Decoration.
    if (n.has("background")) {
        const std::string& bg = n.prop("background");
        if (bg.starts_with("material."))
            a.classes.push_back("mat-" + bg.substr(9));
        else
            a.css("background", cssColor(bg));
    }
    if (isShape(n.kind)) {
        if (n.kind == NodeKind::gradient)
            a.css("background", gradientCss(n));
        else
            a.css("background", cssColor(n.propOr("fill", n.propOr("color", "primary"))));
    }
    if (n.kind == NodeKind::circle)
        a.css("border-radius", "50%");
    else if (n.kind == NodeKind::capsule)
        a.css("border-radius", "9999px");
    else if (n.has("radius"))
        a.css("border-radius", px(n.prop("radius")));
    if (n.prop("clip") == "circle")
        a.css("border-radius", "50%");
    if (n.has("clip"))
        a.css("overflow", "hidden");
    std::vector<std::string> shadows;
    if (n.has("border")) {
        std::stringstream in(n.prop("border"));
        std::string color, width;
        in >> color >> width;
        shadows.push_back("inset 0 0 0 " + px(width) + " " + cssColor(color));
    }
    if (n.has("shadow")) {
        std::stringstream in(n.prop("shadow"));
        std::string color, radius, x, y;
        in >> color >> radius >> x >> y;
        shadows.push_back(px(x) + " " + px(y) + " " + px(radius) + " " + cssColor(color));
    }
    if (!shadows.empty()) {
        std::string joined;
        for (const auto& s : shadows)
            joined += (joined.empty() ? "" : ", ") + s;
        a.css("box-shadow", joined);
    }
    if (n.has("opacity"))
        a.css("opacity", n.prop("opacity"));
    if (n.has("offsetX") || n.has("offsetY"))
        a.css("transform", "translate(" + px(n.propOr("offsetX", "0")) + ", " + px(n.propOr("offsetY", "0")) + ")");
    if (n.has("blur"))
        a.css("filter", "blur(" + px(n.prop("blur")) + ")");
    if (n.has("tint"))
        a.css("--tint", cssColor(n.prop("tint")));
    if (n.prop("layer") == "behind")
        a.classes.push_back("behind");

    // Text.
    if (n.has("color") && !isShape(n.kind))
        a.css("color", cssColor(n.prop("color")));
    if (n.has("font"))
        a.classes.push_back("f-" + n.prop("font"));
    else if (n.has("fontSize"))
        a.css("font-size", px(n.prop("fontSize")));
    if (n.has("weight"))
        a.css("font-weight", weightValue(n.prop("weight")));
    if (n.prop("design") == "rounded")
        a.classes.push_back("d-rounded");
    else if (n.prop("design") == "monospaced")
        a.classes.push_back("d-mono");
    if (n.has("tracking"))
        a.css("letter-spacing", px(n.prop("tracking")));
    if (n.prop("textCase") == "upper")
        a.css("text-transform", "uppercase");
    else if (n.prop("textCase") == "lower")
        a.css("text-transform", "lowercase");
    if (n.has("lineLimit")) {
        if (n.prop("lineLimit") == "1") {
            a.classes.push_back("l1");
        } else {
            a.classes.push_back("lc");
            a.css("-webkit-line-clamp", n.prop("lineLimit"));
        }
    }
    if (n.has("textAlign")) {
        const std::string& align = n.prop("textAlign");
        a.css("text-align", align == "leading" ? "left" : align == "trailing" ? "right" : "center");
    }
    if (n.flag("monospacedDigit"))
        a.css("font-variant-numeric", "tabular-nums");
    if (n.has("lineSpacing"))
        a.css("line-height", "calc(1.25em + " + px(n.prop("lineSpacing")) + ")");
    if (n.flag("selectable"))
        a.classes.push_back("sel");

    // Controls.
    if (n.has("style"))
        a.classes.push_back("st-" + n.prop("style"));
    if (n.has("controlSize"))
        a.classes.push_back("cs-" + n.prop("controlSize"));
    if (n.flag("labelHidden"))
        a.classes.push_back("lh");
    if (n.prop("indicators") == "false")
        a.classes.push_back("noind");
    if (n.kind == NodeKind::spacer)
        a.css("--min", px(n.propOr("minLength", "8")));
    if (n.flag("recording"))
        a.classes.push_back("rec");

    // Behaviour.
    if (n.flag("disabled"))
        a.classes.push_back("dis");
    if (n.flag("hidden"))
        a.css("visibility", "hidden");
    if (n.has("help"))
        a.extra.emplace_back("title", n.prop("help"));
    if (n.flag("defaultAction"))
        a.extra.emplace_back("data-default", "true");
    return a;
}

void openTag(std::string& out, const Node& n, const Attributes& a, const std::vector<std::pair<std::string, std::string>>& more = {})
{
    out += '<';
    out += tagOf(n.kind);
    out += " data-n=\"";
    appendEscaped(out, n.id);
    out += "\" class=\"";
    for (std::size_t i = 0; i < a.classes.size(); ++i) {
        if (i)
            out += ' ';
        appendEscaped(out, a.classes[i]);
    }
    out += '"';
    if (!a.style.empty()) {
        out += " data-s=\"";
        appendEscaped(out, a.style);
        out += '"';
    }
    for (const auto* list : {&a.extra, &more}) {
        for (const auto& [name, value] : *list) {
            out += ' ';
            out += name;
            if (!value.empty()) {
                out += "=\"";
                appendEscaped(out, value);
                out += '"';
            }
        }
    }
    out += '>';
}

void closeTag(std::string& out, const Node& n)
{
    if (n.kind == NodeKind::textField)
        return; // a void element
    out += "</";
    out += tagOf(n.kind);
    out += '>';
}

// Attributes a control needs for the page: the action it sends, its state.
std::vector<std::pair<std::string, std::string>> controlAttributes(const Node& n)
{
    std::vector<std::pair<std::string, std::string>> more;
    switch (n.kind) {
    case NodeKind::button:
        more.emplace_back("data-a", "click");
        more.emplace_back("type", "button");
        if (n.flag("disabled"))
            more.emplace_back("disabled", "");
        break;
    case NodeKind::recorder:
        more.emplace_back("data-a", "record");
        more.emplace_back("type", "button");
        if (n.flag("disabled"))
            more.emplace_back("disabled", "");
        break;
    case NodeKind::textField:
        more.emplace_back("data-a", "input");
        more.emplace_back("type", "text");
        more.emplace_back("value", n.prop("value"));
        more.emplace_back("placeholder", n.prop("placeholder"));
        more.emplace_back("spellcheck", "false");
        if (n.flag("disabled"))
            more.emplace_back("disabled", "");
        break;
    case NodeKind::editor:
        // An editor the desktop sees takes its keys through the desktop's keyboard, not as input.
        if (n.has("field")) {
            more.emplace_back("data-a", "keys");
            more.emplace_back("data-field", n.prop("field"));
        } else {
            more.emplace_back("data-a", "input");
        }
        more.emplace_back("spellcheck", "false");
        if (n.flag("disabled"))
            more.emplace_back("disabled", "");
        break;
    case NodeKind::option:
        more.emplace_back("value", n.prop("value"));
        break;
    default:
        break;
    }
    return more;
}

void renderContent(std::string& out, const Node& n);

void renderNode(std::string& out, const Node& n)
{
    const Attributes a = attributesOf(n);
    openTag(out, n, a, controlAttributes(n));
    renderContent(out, n);
    closeTag(out, n);
}

void symbolSpan(std::string& out, const std::string& name)
{
    out += "<span class=\"sym\">";
    out += symbolGlyph(name);
    out += "</span>";
}

void renderContent(std::string& out, const Node& n)
{
    switch (n.kind) {
    case NodeKind::text:
        appendEscaped(out, n.prop("text"));
        return;
    case NodeKind::image:
        if (n.flag("appIcon")) {
            out += "<span class=\"appicon\"></span>";
        } else if (n.has("png")) {
            // Base64 holds no character that needs escaping in an attribute.
            out += "<img alt=\"\" src=\"data:image/png;base64,";
            out += n.prop("png");
            out += "\">";
        } else
            out += symbolGlyph(n.prop("symbol"));
        return;
    case NodeKind::label:
        symbolSpan(out, n.prop("symbol"));
        out += "<span class=\"lt\">";
        appendEscaped(out, n.prop("text"));
        out += "</span>";
        return;
    case NodeKind::button:
    case NodeKind::recorder:
        if (n.children.empty())
            appendEscaped(out, n.prop("text"));
        for (const Node& child : n.children)
            renderNode(out, child);
        return;
    case NodeKind::toggle: {
        out += "<span class=\"tl\">";
        if (n.children.empty())
            appendEscaped(out, n.prop("label"));
        for (const Node& child : n.children)
            renderNode(out, child);
        out += "</span><input type=\"checkbox\" data-a=\"toggle\"";
        if (n.prop("style") != "checkbox")
            out += " role=\"switch\"";
        if (n.flag("isOn"))
            out += " checked";
        if (n.flag("disabled"))
            out += " disabled";
        out += '>';
        return;
    }
    case NodeKind::picker: {
        out += "<span class=\"tl\">";
        appendEscaped(out, n.prop("label"));
        out += "</span>";
        const std::string& selection = n.prop("selection");
        if (n.prop("style") == "segmented") {
            out += "<span class=\"seg\">";
            for (const Node& option : n.children) {
                out += "<button type=\"button\" data-a=\"pick\" data-n=\"";
                appendEscaped(out, option.id);
                out += "\" data-v=\"";
                appendEscaped(out, option.prop("value"));
                out += option.prop("value") == selection ? "\" class=\"on\"" : "\"";
                if (n.flag("disabled"))
                    out += " disabled";
                out += '>';
                appendEscaped(out, option.prop("text"));
                out += "</button>";
            }
            out += "</span>";
            return;
        }
        out += "<select data-a=\"select\"";
        if (n.flag("disabled"))
            out += " disabled";
        out += '>';
        bool matched = false;
        for (const Node& option : n.children)
            matched = matched || option.prop("value") == selection;
        if (!matched)
            out += "<option value=\"\" selected hidden></option>";
        for (const Node& option : n.children) {
            out += "<option data-n=\"";
            appendEscaped(out, option.id);
            out += "\" value=\"";
            appendEscaped(out, option.prop("value"));
            out += '"';
            if (option.prop("value") == selection)
                out += " selected";
            out += '>';
            appendEscaped(out, option.prop("text"));
            out += "</option>";
        }
        out += "</select>";
        return;
    }
    case NodeKind::editor:
        appendEscaped(out, n.prop("value"));
        return;
    case NodeKind::option:
        appendEscaped(out, n.prop("text"));
        return;
    case NodeKind::progress:
        if (n.has("value")) {
            const double total = number(n, "total", 1);
            const double fraction = total > 0 ? std::clamp(number(n, "value") / total, 0.0, 1.0) : 0;
            out += "<span class=\"bar\" data-s=\"width:" + formatNumber(fraction * 100) + "%\"></span>";
        } else {
            out += "<span class=\"spin\"></span>";
        }
        return;
    default:
        for (const Node& child : n.children)
            renderNode(out, child);
        return;
    }
}

} // namespace

std::string render(const Node& node)
{
    std::string out;
    out.reserve(256);
    renderNode(out, node);
    return out;
}

std::string renderChildren(const Node& node)
{
    std::string out;
    for (const Node& child : node.children)
        renderNode(out, child);
    return out;
}

std::string renderShell(const Node& node)
{
    std::string out;
    const Attributes a = attributesOf(node);
    openTag(out, node, a, controlAttributes(node));
    closeTag(out, node);
    return out;
}

bool isContainer(NodeKind kind)
{
    return kind == NodeKind::vstack || kind == NodeKind::hstack || kind == NodeKind::zstack ||
        kind == NodeKind::scroll || kind == NodeKind::box;
}

bool isEditable(NodeKind kind)
{
    return kind == NodeKind::textField || kind == NodeKind::editor;
}

const char* symbolGlyph(const std::string& name)
{
    static const std::map<std::string, const char*, std::less<>> glyphs = {
        {"house.fill", "⌂"},
        {"cpu", "▣"},
        {"rectangle.on.rectangle.angled", "❐"},
        {"gearshape", "⚙"},
        {"sparkles", "✦"},
        {"sparkle", "✦"},
        {"text.cursor", "⌶"},
        {"pencil", "✎"},
        {"pencil.slash", "✐"},
        // Not the writing hand: at title size its cuff reads as an empty box.
        {"pencil.and.scribble", "✎"},
        {"checkmark.circle.fill", "✔"},
        {"exclamationmark.triangle.fill", "⚠"},
        {"circle", "○"},
        {"xmark.octagon.fill", "✖"},
        {"heart.fill", "♥"},
        {"info.circle", "ℹ"},
        {"paperplane.fill", "➤"},
    };
    auto it = glyphs.find(name);
    return it == glyphs.end() ? "•" : it->second;
}

} // namespace veln::ui::HtmlRenderer
