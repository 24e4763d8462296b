// One node of a committed view tree: its kind, its id (parent id, "/", slot), its properties
// sorted by name, its children and the actions a user can trigger on it. A plain value: a window
// keeps only its last committed tree, and the outline, the HTML and the driver all read it.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ui {

enum class NodeKind {
    vstack, hstack, zstack, scroll,
    text, image, label,
    button, toggle, picker, option, textField, editor, progress, recorder,
    spacer, divider,
    rectangle, roundedRectangle, capsule, circle, gradient,
    // A box that carries modifiers that have to apply around (not on) its single child.
    box,
};

const char* toString(NodeKind kind);

// Properties by name, sorted; looked up by any string type without a copy.
using Props = std::map<std::string, std::string, std::less<>>;

// What a user can do to a node. Every action runs on the main thread.
struct NodeActions {
    std::function<void()> onClick;
    std::function<void(bool)> onToggle;
    std::function<void(const std::string&)> onSelect;
    std::function<void(const std::string&)> onInput;
    std::function<void(std::int64_t keyCode, std::uint64_t flags)> onKey;
    std::function<void(std::uint64_t flags)> onFlags;
    std::function<void()> onAppear;
    std::function<void()> onDisappear;
};

struct Node {
    NodeKind kind = NodeKind::vstack;
    std::string id;
    Props props;
    std::vector<Node> children;
    std::shared_ptr<const NodeActions> actions;

    // The property's value, or empty when the node does not have it.
    const std::string& prop(std::string_view name) const;
    // The property's value, or `fallback` when the node does not have it.
    std::string propOr(std::string_view name, std::string_view fallback) const;
    bool has(std::string_view name) const { return props.find(name) != props.end(); }
    bool flag(std::string_view name) const { return prop(name) == "true"; }
    // The node with this id in the subtree (this node included), or null.
    const Node* find(std::string_view id) const;
    // Nodes in the subtree, this one included.
    std::size_t count() const;

private:
    static const std::string& empty();
};

} // namespace veln::ui
