// Numbers as the view tree writes them into properties: fixed precision (at most three decimals,
// no trailing zeros, no exponent), "inf" for an unbounded length, so that outlines and HTML never
// depend on how a platform prints a double. Stateless.
#pragma once

#include <string>

namespace veln::ui {

std::string formatNumber(double value);

} // namespace veln::ui
