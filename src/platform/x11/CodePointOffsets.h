// Offsets into UTF-8 text counted in code points (as the accessibility bus counts them) and in
// UTF-16 units (as the rest of the system counts caret positions), converted both ways. Pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace veln::x11::CodePointOffsets {

// UTF-16 offset of the code point offset `codePoints`; past the end gives the text's UTF-16 length.
std::int64_t toUtf16(std::string_view text, std::int64_t codePoints);
// Code point offset of a UTF-16 offset. An offset inside a surrogate pair rounds down to the
// character it splits; past the end gives the text's code point count.
std::int64_t fromUtf16(std::string_view text, std::int64_t utf16);
std::int64_t codePointCount(std::string_view text);

} // namespace veln::x11::CodePointOffsets
