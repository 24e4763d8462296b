// Random (version 4) UUIDs in the canonical upper-case 36-character form.
#pragma once

#include <string>

namespace veln::Uuid {

std::string make();
// True for a 36-character 8-4-4-4-12 hexadecimal string (either case).
bool isValid(const std::string& text);

} // namespace veln::Uuid
