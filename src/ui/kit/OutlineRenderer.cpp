#include "ui/kit/OutlineRenderer.h"

#include <string>

namespace veln::ui::OutlineRenderer {

namespace {

bool plainToken(const std::string& value)
{
    if (value.empty())
        return false;
    for (char c : value) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '.' || c == '#' || c == '@' || c == '-' || c == '_' || c == ':';
        if (!ok)
            return false;
    }
    return true;
}

void appendValue(std::string& out, const std::string& value)
{
    if (plainToken(value)) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

void renderNode(std::string& out, const Node& node, int depth)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += toString(node.kind);
    out += " #";
    out += node.id;
    for (const auto& [name, value] : node.props) {
        out += ' ';
        out += name;
        out += '=';
        // A picture's bytes say nothing to a reader of the outline; their size does.
        if (name == "png")
            out += "<" + std::to_string(value.size()) + " base64 bytes>";
        else
            appendValue(out, value);
    }
    out += '\n';
    for (const Node& child : node.children)
        renderNode(out, child, depth + 1);
}

} // namespace

std::string render(const Node& root)
{
    std::string out;
    renderNode(out, root, 0);
    return out;
}

} // namespace veln::ui::OutlineRenderer
