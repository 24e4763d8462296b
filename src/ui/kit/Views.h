// The vocabulary of views: stacks, scroll areas, text, images, labels, buttons, toggles, pickers,
// text fields and editors, progress, spacers, dividers, shapes, gradients, the key-recording
// control, and the elements that shape identity (components, keyed lists, branches). Each returns
// an Element for the modifiers of Element.h. Main thread.
#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace veln::ui {

struct StackSpec {
    // Leading, center or trailing in a column; top, center, bottom or firstTextBaseline in a row;
    // any of the nine in a layered stack.
    Alignment alignment = Alignment::center;
    // The platform's default spacing when not given.
    std::optional<double> spacing = {};
};

namespace detail {
Element stack(NodeKind kind, const StackSpec& spec, std::vector<Element> children);

template <typename... Children>
std::vector<Element> collect(Children&&... children)
{
    std::vector<Element> list;
    list.reserve(sizeof...(children));
    (list.push_back(Element(std::forward<Children>(children))), ...);
    return list;
}
} // namespace detail

template <typename... Children>
Element VStack(const StackSpec& spec, Children&&... children)
{
    return detail::stack(NodeKind::vstack, spec, detail::collect(std::forward<Children>(children)...));
}
template <typename... Children>
Element HStack(const StackSpec& spec, Children&&... children)
{
    return detail::stack(NodeKind::hstack, spec, detail::collect(std::forward<Children>(children)...));
}
template <typename... Children>
Element ZStack(const StackSpec& spec, Children&&... children)
{
    return detail::stack(NodeKind::zstack, spec, detail::collect(std::forward<Children>(children)...));
}
// A vertical scroll area holding one column of content.
template <typename... Children>
Element ScrollView(Children&&... children)
{
    Element e(NodeKind::scroll);
    e.children() = detail::collect(std::forward<Children>(children)...);
    return e;
}

Element Text(std::string text);
// A system symbol image by name ("house.fill").
Element Image(std::string systemName);
// The application's icon image.
Element AppIcon();
// A picture made by the program (a copied image's preview), from its PNG bytes; drawn scaled to
// fit its frame with its aspect ratio kept.
struct PngBytes {
    std::string bytes;
};
Element Image(const PngBytes& png);
Element Label(std::string title, std::string systemImage);

Element Button(std::string title, std::function<void()> action);
Element Button(std::function<void()> action, Element label);
Element Toggle(std::string title, Binding<bool> isOn);
Element Toggle(Binding<bool> isOn, Element label);

struct PickerOption {
    std::string key;
    std::string label;
};
// The selection is an option's key; a selection that matches no key shows nothing selected.
Element Picker(std::string title, Binding<std::string> selection, std::vector<PickerOption> options);

Element TextField(std::string placeholder, Binding<std::string> text);
// A multi-line plain-text editor.
Element TextEditor(Binding<std::string> text);

// Determinate: `value` out of `total`. Indeterminate without a value.
Element ProgressView(std::optional<double> value = std::nullopt, double total = 1.0);

// Flexible space along the stack's axis; `minLength` defaults to the platform's spacing.
Element Spacer(std::optional<double> minLength = std::nullopt);
Element Divider();

Element Rectangle();
Element RoundedRectangle(double cornerRadius);
Element Capsule();
Element Circle();

enum class UnitPoint { top, center, bottom, leading, trailing, topLeading, topTrailing, bottomLeading, bottomTrailing };
Element LinearGradient(std::vector<Color> colors, UnitPoint start, UnitPoint end);

// A control that records key presses while it is recording: the shortcut recorder's button.
// Clicking it calls onClick; while `recording`, each key press reaches onKey and each modifier
// change onFlags.
struct KeyRecorderSpec {
    std::string title;
    bool recording = false;
    std::function<void()> onClick = {};
    std::function<void(std::int64_t keyCode, std::uint64_t flags)> onKey = {};
    std::function<void(std::uint64_t flags)> onFlags = {};
};
Element KeyRecorder(KeyRecorderSpec spec);

// A component: `body` is built once the component's id is known, with a context for its view
// state. Its name is its slot among its siblings (name#n when the name repeats).
Element Component(std::string name, std::function<Element(ViewContext&)> body);

// One element per item, each identified by the key taken from the item. Keys must be unique
// among the list (a duplicate throws std::logic_error when the tree is built).
template <typename Range, typename KeyOf, typename Build>
Element ForEach(const Range& items, KeyOf keyOf, Build build)
{
    std::vector<Element> children;
    for (const auto& item : items) {
        Element child = build(item);
        child.setKey(std::string(keyOf(item)));
        children.push_back(std::move(child));
    }
    return Element::group(std::move(children));
}

// Children made elsewhere, joined to the parent's children in order.
Element Group(std::vector<Element> children);

// One of two branches; each branch has its own slots, so switching resets the other's state.
Element If(bool condition, Element then, Element otherwise = Element());
// Nothing: no node.
Element EmptyView();

} // namespace veln::ui
