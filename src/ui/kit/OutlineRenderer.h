// The deterministic text form of a committed tree, for tests and diagnostics: one line per node,
// indented two spaces per level, "kind #id" followed by the node's properties sorted by name
// (numbers at fixed precision, colours as names or hex). No addresses, no hash order. Stateless.
#pragma once

#include "ui/kit/Node.h"

#include <string>

namespace veln::ui::OutlineRenderer {

std::string render(const Node& root);

} // namespace veln::ui::OutlineRenderer
