#include "platform/sim/LineTable.h"

#include "platform/sim/SimText.h"
#include "platform/sim/SimpleFontMetrics.h"

#include <algorithm>
#include <unicode/utf16.h>

namespace veln::sim {

namespace {
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

std::size_t LineTable::lineEnd(std::u16string_view text, std::size_t start, double fontSize,
                               std::optional<double> wrapWidth, std::size_t* seen)
{
    double x = 0;
    std::size_t afterSpace = std::u16string_view::npos;
    std::size_t i = start;
    while (i < text.size() && text[i] != u'\n') {
        std::size_t next = i;
        UChar32 c;
        U16_NEXT(text.data(), next, text.size(), c);
        const double w = SimpleFontMetrics::advance(static_cast<char32_t>(c), fontSize);
        if (isSpace(text[i])) {
            afterSpace = next; // spaces never push the line over: they hang
        } else if (wrapWidth && x + w > *wrapWidth && i > start) {
            if (seen)
                *seen = next;
            return afterSpace != std::u16string_view::npos ? afterSpace : i;
        }
        x += w;
        i = next;
    }
    if (seen)
        *seen = i + 1; // the line feed, or the end of the text
    return i;
}

void LineTable::forgetFrom(std::u16string_view text, double fontSize, std::optional<double> wrapWidth)
{
    if (fontSize != m_fontSize || wrapWidth != m_wrapWidth) {
        m_fontSize = fontSize;
        m_wrapWidth = wrapWidth;
        m_text.assign(text);
        m_starts.assign(1, 0);
        m_seen.clear();
        m_complete = false;
        return;
    }
    const std::size_t changed = SimText::firstDifference(m_text, text);
    if (changed == m_text.size() && changed == text.size())
        return;
    // A line's end depends only on the text up to what it saw: those before the change stand.
    const auto kept = static_cast<std::size_t>(std::find_if(m_seen.begin(), m_seen.end(),
                                                            [changed](std::size_t seen) { return seen > changed; })
                                               - m_seen.begin());
    m_seen.resize(kept);
    m_starts.resize(kept + 1);
    m_complete = false;
    m_text.replace(changed, std::u16string::npos, text.substr(changed));
}

LineTable::Line LineTable::lineOf(std::u16string_view text, std::size_t offset, double fontSize,
                                  std::optional<double> wrapWidth)
{
    forgetFrom(text, fontSize, wrapWidth);
    while (!m_complete && m_starts.back() <= offset) {
        std::size_t seen = 0;
        const std::size_t end = lineEnd(text, m_starts.back(), fontSize, wrapWidth, &seen);
        if (end >= text.size()) {
            m_complete = true;
            break;
        }
        m_seen.push_back(seen);
        m_starts.push_back(text[end] == u'\n' ? end + 1 : end);
    }
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    const auto index = static_cast<std::size_t>(after - m_starts.begin()) - 1;
    return {index, m_starts[index]};
}

} // namespace veln::sim
