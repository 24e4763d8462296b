// Whether a field holds numbers rather than prose (amounts, codes, phone numbers): the pipeline and
// the instant layer stay out of such fields. Pure; any thread.
#pragma once

#include <string_view>

namespace veln::NumericField {

// The last non-empty line of the text holds at least 3 letters or digits and at least 70% of them
// are digits.
bool isNumericField(std::string_view text);

} // namespace veln::NumericField
