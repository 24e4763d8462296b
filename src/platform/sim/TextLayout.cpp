#include "platform/sim/TextLayout.h"

#include "platform/sim/SimpleFontMetrics.h"

#include <algorithm>
#include <unicode/utf16.h>

namespace veln::sim::TextLayout {

namespace {
struct Position {
    double x;          // from the start of the drawn line
    std::size_t line;  // drawn lines above, soft breaks included
    std::size_t start; // offset where the drawn line starts
};

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Where the drawn line that starts at `start` ends (exclusive): at the line feed or the end of
// the text, or at the soft break a line wider than `wrapWidth` needs.
std::size_t softLineEnd(std::u16string_view text, std::size_t start, double fontSize, std::optional<double> wrapWidth)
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
            return afterSpace != std::u16string_view::npos ? afterSpace : i;
        }
        x += w;
        i = next;
    }
    return i;
}

Position positionOf(std::u16string_view text, std::size_t offset, double fontSize, std::optional<double> wrapWidth)
{
    const auto nl = text.substr(0, offset).rfind(u'\n');
    std::size_t lineStart = nl == std::u16string_view::npos ? 0 : nl + 1;
    auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), u'\n'));
    if (wrapWidth) {
        // An offset at a soft break belongs to the line that starts there.
        for (std::size_t end = softLineEnd(text, lineStart, fontSize, wrapWidth); end <= offset && end < text.size() && text[end] != u'\n';
             end = softLineEnd(text, lineStart, fontSize, wrapWidth)) {
            lineStart = end;
            ++line;
        }
    }
    const SimpleFontMetrics metrics;
    return {metrics.systemFontWidth(text.substr(lineStart, offset - lineStart), fontSize), line, lineStart};
}
} // namespace

Rect rangeBounds(std::u16string_view text, AXRange range, Point origin, double fontSize, std::optional<double> wrapWidth)
{
    const double lineHeight = SimpleFontMetrics::lineHeight(fontSize);
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location, 0, static_cast<std::int64_t>(text.size())));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location + range.length, static_cast<std::int64_t>(start), static_cast<std::int64_t>(text.size())));
    const Position a = positionOf(text, start, fontSize, wrapWidth);
    Position b = positionOf(text, end, fontSize, wrapWidth);
    if (end > start && text[end - 1] == u'\n') {
        // A line feed sits at the end of its own line, one line high, as in a real text view; a
        // range that ends with one does not reach into the next line.
        b = positionOf(text, end - 1, fontSize, wrapWidth);
    } else if (end > start && b.start == end) {
        // A range that ends at a soft break ends on the line of its last character.
        std::size_t last = end - 1;
        if (last > start && U16_IS_TRAIL(text[last]))
            --last;
        b = positionOf(text, last, fontSize, wrapWidth);
        b.x += SimpleFontMetrics().systemFontWidth(text.substr(last, end - last), fontSize);
    }
    const double top = origin.y + lineHeight * static_cast<double>(a.line);
    if (a.line == b.line)
        return Rect(origin.x + a.x, top, b.x - a.x, lineHeight);
    // Several lines: the box from the start of the first line to the widest point reached.
    double right = std::max(a.x, b.x);
    const SimpleFontMetrics metrics;
    for (std::size_t lineStart = a.start; lineStart < b.start;) {
        const std::size_t lineEnd = softLineEnd(text, lineStart, fontSize, wrapWidth);
        right = std::max(right, metrics.systemFontWidth(text.substr(lineStart, lineEnd - lineStart), fontSize));
        lineStart = lineEnd < text.size() && text[lineEnd] == u'\n' ? lineEnd + 1 : lineEnd;
    }
    return Rect(origin.x, top, right, lineHeight * static_cast<double>(b.line - a.line + 1));
}

FieldTextArea fieldTextArea(const Rect& frame, bool multiline)
{
    constexpr double insetX = 4;
    constexpr double insetY = 3;
    FieldTextArea area{{frame.minX() + insetX, frame.minY() + insetY}, std::nullopt};
    if (multiline)
        area.wrapWidth = std::max(0.0, frame.width() - 2 * insetX);
    return area;
}

} // namespace veln::sim::TextLayout
