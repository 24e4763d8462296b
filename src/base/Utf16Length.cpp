#include "base/Utf16Length.h"

#include <cstdint>
#include <cstring>

namespace veln::text {

std::optional<std::size_t> utf16LengthIfValid(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            // Eight ASCII bytes at once: eight units.
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                units += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            ++units;
            continue;
        }
        // Only the first continuation byte has a narrowed range.
        std::size_t need = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            if (lead == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (lead == 0xED)
                hi = 0x9F; // D800..DFFF are not characters
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            if (lead == 0xF0)
                lo = 0x90;
            else if (lead == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return std::nullopt;
        }
        if (n - i <= need || p[i + 1] < lo || p[i + 1] > hi)
            return std::nullopt;
        for (std::size_t k = 2; k <= need; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return std::nullopt;
        }
        i += need + 1;
        units += need == 3 ? 2 : 1;
    }
    return units;
}

} // namespace veln::text
