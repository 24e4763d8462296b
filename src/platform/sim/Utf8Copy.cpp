#include "platform/sim/Utf8Copy.h"

#include "platform/sim/SimText.h"

#include <unicode/utf16.h>

namespace veln::sim {

const std::string& Utf8Copy::of(std::u16string_view text)
{
    std::size_t same = SimText::firstDifference(m_text, text);
    if (same == m_text.size() && same == text.size())
        return m_utf8;
    // A lead surrogate converts with what follows it: the change takes it along.
    if (same > 0 && U16_IS_LEAD(m_text[same - 1]))
        --same;
    const std::size_t changedBytes = SimText::toUtf8(std::u16string_view(m_text).substr(same)).size();
    m_utf8.resize(m_utf8.size() - changedBytes);
    m_utf8 += SimText::toUtf8(text.substr(same));
    m_text.replace(same, std::u16string::npos, text.substr(same));
    return m_utf8;
}

} // namespace veln::sim
