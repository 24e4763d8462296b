// The UTF-16 length of UTF-8 text, checked for well-formedness in the same pass: a field's whole
// value is measured at every key, so this runs over long documents. Any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace veln::text {

// The UTF-16 units `s` decodes to, or nothing when it is not well-formed UTF-8 (what
// text::isValidUtf8 refuses: overlong forms, surrogates, values past U+10FFFF, cut sequences).
std::optional<std::size_t> utf16LengthIfValid(std::string_view s);

} // namespace veln::text
