// Whether a field holds numbers rather than prose (amounts, codes, phone numbers): the pipeline and
// the instant layer stay out of such fields. Pure; any thread.
#pragma once

#include <string_view>

namespace veln::NumericField {

// The last non-empty line of the text (split at line feeds; a line of blanks is not empty) holds at
// least 3 letters or numbers and at least 70 % of them are numbers.
bool isNumericField(std::string_view text);

} // namespace veln::NumericField
