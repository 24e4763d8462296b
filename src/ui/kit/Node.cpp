#include "ui/kit/Node.h"

namespace veln::ui {

const char* toString(NodeKind kind)
{
    switch (kind) {
    case NodeKind::vstack: return "vstack";
    case NodeKind::hstack: return "hstack";
    case NodeKind::zstack: return "zstack";
    case NodeKind::scroll: return "scroll";
    case NodeKind::text: return "text";
    case NodeKind::image: return "image";
    case NodeKind::label: return "label";
    case NodeKind::button: return "button";
    case NodeKind::toggle: return "toggle";
    case NodeKind::picker: return "picker";
    case NodeKind::option: return "option";
    case NodeKind::textField: return "textField";
    case NodeKind::editor: return "editor";
    case NodeKind::progress: return "progress";
    case NodeKind::recorder: return "recorder";
    case NodeKind::spacer: return "spacer";
    case NodeKind::divider: return "divider";
    case NodeKind::rectangle: return "rectangle";
    case NodeKind::roundedRectangle: return "roundedRectangle";
    case NodeKind::capsule: return "capsule";
    case NodeKind::circle: return "circle";
    case NodeKind::gradient: return "gradient";
    case NodeKind::box: return "box";
    }
    return "box";
}

const std::string& Node::empty()
{
    static const std::string none;
    return none;
}

const std::string& Node::prop(std::string_view name) const
{
    auto it = props.find(name);
    return it == props.end() ? empty() : it->second;
}

std::string Node::propOr(std::string_view name, std::string_view fallback) const
{
    auto it = props.find(name);
    return it == props.end() ? std::string(fallback) : it->second;
}

const Node* Node::find(std::string_view wanted) const
{
    if (id == wanted)
        return this;
    // Ids nest: only the child whose id starts the wanted one can hold it.
    for (const Node& child : children) {
        if (wanted.starts_with(child.id) || child.id.empty()) {
            if (const Node* found = child.find(wanted))
                return found;
        }
    }
    return nullptr;
}

std::size_t Node::count() const
{
    std::size_t n = 1;
    for (const Node& child : children)
        n += child.count();
    return n;
}

} // namespace veln::ui
