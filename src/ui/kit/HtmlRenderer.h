// The HTML form of a committed tree, for the desktop in a browser: one element per node carrying
// data-n="<id>" (so the page, the outline and the driver share ids), a class per kind and style,
// and the node's own layout as CSS text in data-s (the page applies it through the CSS object
// model, so the page's content policy needs no inline styles). Every text and attribute value is
// escaped. Controls carry data-a with the action the page sends back. Stateless.
#pragma once

#include "ui/kit/Node.h"

#include <string>

namespace veln::ui::HtmlRenderer {

// The node's element with its subtree.
std::string render(const Node& node);
// The HTML of the node's children, in order.
std::string renderChildren(const Node& node);
// The node's element without content: what an attribute patch carries.
std::string renderShell(const Node& node);

// Kinds whose content is exactly their children: a change of their own properties patches their
// attributes, and a change of their child list replaces only their children.
bool isContainer(NodeKind kind);
// Text fields and editors: their text changes by value patches, never by replacing the element
// (which would lose the caret and the focus of the person typing).
bool isEditable(NodeKind kind);

// The glyph drawn for a system symbol name ("house.fill" -> "⌂"); a bullet for unknown names.
const char* symbolGlyph(const std::string& name);

} // namespace veln::ui::HtmlRenderer
