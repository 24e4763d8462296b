#include "base/Utf16LengthCache.h"

#include "base/Utf16Length.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace veln::text {

namespace {

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// How many bytes `a` and `b` share at their start: whole blocks by memcmp, then word by word.
std::size_t commonPrefix(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t block = 4096;
    std::size_t i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block) == 0)
        i += block;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// How many bytes `a` and `b` share at their end, at most `limit`.
std::size_t commonSuffix(std::string_view a, std::string_view b, std::size_t limit)
{
    std::size_t k = 0;
    const char* ea = a.data() + a.size();
    const char* eb = b.data() + b.size();
    for (; k + 8 <= limit; k += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, ea - k - 8, 8);
        std::memcpy(&y, eb - k - 8, 8);
        if (x != y)
            break;
    }
    while (k < limit && ea[-1 - static_cast<std::ptrdiff_t>(k)] == eb[-1 - static_cast<std::ptrdiff_t>(k)])
        ++k;
    return k;
}

} // namespace

std::optional<std::size_t> Utf16LengthCache::ifValid(std::string_view s)
{
    if (!m_units) {
        m_units = utf16LengthIfValid(s);
        if (m_units)
            m_last.assign(s);
        return m_units;
    }
    const std::string_view last = m_last;
    std::size_t prefix = commonPrefix(s, last);
    // Back to the start of the character the first difference falls in: the last text was
    // well-formed, so what comes before it is whole characters in both.
    while (prefix > 0 && prefix < last.size() && isContinuation(last[prefix]))
        --prefix;
    std::size_t suffix = commonSuffix(s, last, std::min(s.size(), last.size()) - prefix);
    // The shared end starts at a character of the last text: whole characters in both.
    while (suffix > 0 && isContinuation(last[last.size() - suffix]))
        --suffix;
    const auto changed = utf16LengthIfValid(s.substr(prefix, s.size() - suffix - prefix));
    if (!changed) {
        m_units.reset();
        m_last.clear();
        return std::nullopt;
    }
    const auto replaced = utf16LengthIfValid(last.substr(prefix, last.size() - suffix - prefix));
    const std::size_t units = *m_units - replaced.value_or(0) + *changed;
    m_last.assign(s);
    m_units = units;
    return units;
}

} // namespace veln::text
