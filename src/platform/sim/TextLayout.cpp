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

Position positionOf(LineTable& lines, std::u16string_view text, std::size_t offset, double fontSize,
                    std::optional<double> wrapWidth)
{
    const LineTable::Line line = lines.lineOf(text, offset, fontSize, wrapWidth);
    const SimpleFontMetrics metrics;
    return {metrics.systemFontWidth(text.substr(line.start, offset - line.start), fontSize), line.index, line.start};
}
} // namespace

Rect rangeBounds(std::u16string_view text, AXRange range, Point origin, double fontSize, std::optional<double> wrapWidth)
{
    LineTable lines;
    return rangeBounds(lines, text, range, origin, fontSize, wrapWidth);
}

Rect rangeBounds(LineTable& lines, std::u16string_view text, AXRange range, Point origin, double fontSize,
                 std::optional<double> wrapWidth)
{
    const double lineHeight = SimpleFontMetrics::lineHeight(fontSize);
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location, 0, static_cast<std::int64_t>(text.size())));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location + range.length, static_cast<std::int64_t>(start), static_cast<std::int64_t>(text.size())));
    const Position a = positionOf(lines, text, start, fontSize, wrapWidth);
    Position b = positionOf(lines, text, end, fontSize, wrapWidth);
    if (end > start && text[end - 1] == u'\n') {
        // A line feed sits at the end of its own line, one line high, as in a real text view; a
        // range that ends with one does not reach into the next line.
        b = positionOf(lines, text, end - 1, fontSize, wrapWidth);
    } else if (end > start && b.start == end) {
        // A range that ends at a soft break ends on the line of its last character.
        std::size_t last = end - 1;
        if (last > start && U16_IS_TRAIL(text[last]))
            --last;
        b = positionOf(lines, text, last, fontSize, wrapWidth);
        b.x += SimpleFontMetrics().systemFontWidth(text.substr(last, end - last), fontSize);
    }
    const double top = origin.y + lineHeight * static_cast<double>(a.line);
    if (a.line == b.line)
        return Rect(origin.x + a.x, top, b.x - a.x, lineHeight);
    // Several lines: the box from the start of the first line to the widest point reached.
    double right = std::max(a.x, b.x);
    const SimpleFontMetrics metrics;
    for (std::size_t lineStart = a.start; lineStart < b.start;) {
        const std::size_t lineEnd = LineTable::lineEnd(text, lineStart, fontSize, wrapWidth);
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
