// The UTF-16 length of texts measured one after another, each mostly the one before (a field read
// again at every key): the bytes the two share at their start and at their end are compared, not
// walked again, and only what lies between is checked and counted. Answers exactly what
// text::utf16LengthIfValid answers. One thread at a time (the focus monitor's, main).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veln::text {

class Utf16LengthCache {
public:
    // The UTF-16 units `s` decodes to, or nothing when it is not well-formed UTF-8.
    std::optional<std::size_t> ifValid(std::string_view s);

private:
    // The last text measured, when it was well-formed, and its length.
    std::string m_last;
    std::optional<std::size_t> m_units;
};

} // namespace veln::text
