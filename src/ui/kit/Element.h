// What view code builds: a node-to-be with its kind, properties, children and actions, plus the
// modifiers that set them. The window host turns a tree of elements into a committed tree of
// nodes with ids (see TreeBuilder). Components, lists and branches are elements too; they shape
// identity and leave no node of their own. Plain value; main thread.
#pragma once

#include "ui/kit/Color.h"
#include "ui/kit/Font.h"
#include "ui/kit/Node.h"

#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ui {

class ViewContext;

enum class Alignment { center, leading, trailing, top, bottom, topLeading, topTrailing, bottomLeading, bottomTrailing, firstTextBaseline };
enum class Edge : unsigned { top = 1, leading = 2, bottom = 4, trailing = 8, horizontal = 10, vertical = 5, all = 15 };
enum class TextCase { upper, lower };
enum class Truncation { head, middle, tail };
enum class ButtonStyle { automatic, plain, borderless, bordered, borderedProminent };
enum class ToggleStyle { automatic, switchStyle, checkbox };
enum class PickerStyle { automatic, menu, segmented };
enum class ControlSize { mini, small, regular, large };
enum class Material { ultraThin, thin, regular, thick };

const char* toString(Alignment value);
const char* toString(ButtonStyle value);
const char* toString(ToggleStyle value);
const char* toString(PickerStyle value);
const char* toString(ControlSize value);
const char* toString(Material value);

// A frame with any of its bounds; a max of infinity stretches along that axis.
struct FrameSpec {
    std::optional<double> width = {};
    std::optional<double> height = {};
    std::optional<double> minWidth = {};
    std::optional<double> idealWidth = {};
    std::optional<double> maxWidth = {};
    std::optional<double> minHeight = {};
    std::optional<double> idealHeight = {};
    std::optional<double> maxHeight = {};
    Alignment alignment = Alignment::center;
};

inline constexpr double infinity = std::numeric_limits<double>::infinity();

class Element {
public:
    // What the element becomes: a node, a component (a body built once its id is known), a group
    // whose children join the parent's (lists), or nothing.
    enum class Role { node, component, group, empty };

    Element() : m_role(Role::empty) {}
    explicit Element(NodeKind kind) : m_kind(kind) {}

    Role role() const { return m_role; }
    NodeKind kind() const { return m_kind; }

// Each modifier exists for lvalues (changes the element in place) and for temporaries (moves it
// along the chain), so that Text("a").font(…).padding(4) copies nothing.
#define VELN_UI_MODIFIER(name, params, args) \
    Element& name params &;                  \
    Element&& name params && { return std::move(this->name args); }

    // Identity: the slot among its siblings (instead of kind#n).
    VELN_UI_MODIFIER(id, (std::string slot), (std::move(slot)))

    // Text.
    VELN_UI_MODIFIER(font, (const Font& font), (font))
    VELN_UI_MODIFIER(fontWeight, (FontWeight weight), (weight))
    VELN_UI_MODIFIER(bold, (), ())
    VELN_UI_MODIFIER(foreground, (const Color& color), (color))
    VELN_UI_MODIFIER(tracking, (double points), (points))
    VELN_UI_MODIFIER(textCase, (TextCase textCase), (textCase))
    VELN_UI_MODIFIER(lineLimit, (int lines), (lines))
    VELN_UI_MODIFIER(truncation, (Truncation mode), (mode))
    VELN_UI_MODIFIER(multilineAlignment, (Alignment alignment), (alignment))
    VELN_UI_MODIFIER(monospacedDigit, (), ())
    VELN_UI_MODIFIER(lineSpacing, (double points), (points))
    VELN_UI_MODIFIER(selectable, (), ())
    VELN_UI_MODIFIER(fixedVertical, (), ())

    // Layout.
    VELN_UI_MODIFIER(frame, (const FrameSpec& spec), (spec))
    VELN_UI_MODIFIER(frame, (double width, double height, Alignment alignment = Alignment::center), (width, height, alignment))
    VELN_UI_MODIFIER(padding, (double points = 16), (points))
    VELN_UI_MODIFIER(padding, (Edge edges, double points), (edges, points))
    VELN_UI_MODIFIER(layoutPriority, (double priority), (priority))
    VELN_UI_MODIFIER(ignoresSafeArea, (), ())

    // Decoration. A background or border is drawn in a rounded rectangle when given a radius.
    VELN_UI_MODIFIER(background, (const Color& color, double cornerRadius = 0), (color, cornerRadius))
    VELN_UI_MODIFIER(background, (Material material, double cornerRadius = 0), (material, cornerRadius))
    // A view layered behind this one, sized to it.
    VELN_UI_MODIFIER(background, (Element layer), (std::move(layer)))
    VELN_UI_MODIFIER(fill, (const Color& color), (color))
    VELN_UI_MODIFIER(border, (const Color& color, double width, double cornerRadius = 0), (color, width, cornerRadius))
    VELN_UI_MODIFIER(cornerRadius, (double radius), (radius))
    VELN_UI_MODIFIER(clipCircle, (), ())
    VELN_UI_MODIFIER(shadow, (const Color& color, double radius, double x = 0, double y = 0), (color, radius, x, y))
    VELN_UI_MODIFIER(opacity, (double alpha), (alpha))
    VELN_UI_MODIFIER(offset, (double x, double y), (x, y))
    VELN_UI_MODIFIER(blur, (double radius), (radius))
    VELN_UI_MODIFIER(tint, (const Color& color), (color))

    // Behaviour.
    VELN_UI_MODIFIER(disabled, (bool disabled = true), (disabled))
    VELN_UI_MODIFIER(hidden, (bool hidden = true), (hidden))
    VELN_UI_MODIFIER(help, (std::string text), (std::move(text)))
    VELN_UI_MODIFIER(onAppear, (std::function<void()> action), (std::move(action)))
    VELN_UI_MODIFIER(onDisappear, (std::function<void()> action), (std::move(action)))
    VELN_UI_MODIFIER(buttonStyle, (ButtonStyle style), (style))
    VELN_UI_MODIFIER(toggleStyle, (ToggleStyle style), (style))
    VELN_UI_MODIFIER(pickerStyle, (PickerStyle style), (style))
    VELN_UI_MODIFIER(controlSize, (ControlSize size), (size))
    VELN_UI_MODIFIER(labelsHidden, (), ())
    // Return triggers this button wherever the focus is in its window.
    VELN_UI_MODIFIER(defaultAction, (), ())
    VELN_UI_MODIFIER(showsIndicators, (bool shows), (shows))
#undef VELN_UI_MODIFIER

    // Raw access, for the builders and the tree builder.
    void set(std::string name, std::string value) { m_props[std::move(name)] = std::move(value); }
    void set(std::string name, double value);
    void erase(const std::string& name) { m_props.erase(name); }
    const Props& props() const { return m_props; }
    Props& props() { return m_props; }
    std::vector<Element>& children() { return m_children; }
    const std::vector<Element>& children() const { return m_children; }
    NodeActions& actions() { return m_actions; }
    const NodeActions& actions() const { return m_actions; }
    const std::string& explicitId() const { return m_id; }
    const std::string& key() const { return m_key; }
    const std::string& branch() const { return m_branch; }
    const std::string& componentName() const { return m_componentName; }
    const std::function<Element(ViewContext&)>& body() const { return m_body; }

    static Element component(std::string name, std::function<Element(ViewContext&)> body);
    static Element group(std::vector<Element> children);
    void setKey(std::string key) { m_key = std::move(key); }
    void setBranch(std::string branch) { m_branch = std::move(branch); }

private:
    bool hasAny(std::initializer_list<const char*> names) const;
    // Moves this element into a box that becomes this element, so that the next modifier applies
    // around what the previous ones drew.
    void wrap();

    Role m_role = Role::node;
    NodeKind m_kind = NodeKind::box;
    std::string m_id;
    std::string m_key;
    std::string m_branch;
    Props m_props;
    std::vector<Element> m_children;
    NodeActions m_actions;
    std::string m_componentName;
    std::function<Element(ViewContext&)> m_body;
};

} // namespace veln::ui
