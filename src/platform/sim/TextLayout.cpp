#include "platform/sim/TextLayout.h"

#include "platform/sim/SimpleFontMetrics.h"

#include <algorithm>

namespace veln::sim::TextLayout {

namespace {
struct Position {
    double x;
    std::size_t line;
};

Position positionOf(std::u16string_view text, std::size_t offset, double fontSize)
{
    const std::size_t lineStart = [&] {
        const auto nl = text.substr(0, offset).rfind(u'\n');
        return nl == std::u16string_view::npos ? 0 : nl + 1;
    }();
    const auto line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), u'\n'));
    SimpleFontMetrics metrics;
    return {metrics.systemFontWidth(text.substr(lineStart, offset - lineStart), fontSize), line};
}
} // namespace

Rect rangeBounds(std::u16string_view text, AXRange range, Point origin, double fontSize)
{
    const double lineHeight = SimpleFontMetrics::lineHeight(fontSize);
    const auto start = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location, 0, static_cast<std::int64_t>(text.size())));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(range.location + range.length, static_cast<std::int64_t>(start), static_cast<std::int64_t>(text.size())));
    const Position a = positionOf(text, start, fontSize);
    const Position b = positionOf(text, end, fontSize);
    const double top = origin.y + lineHeight * static_cast<double>(a.line);
    if (a.line == b.line)
        return Rect(origin.x + a.x, top, b.x - a.x, lineHeight);
    // Several lines: the box from the start of the first line to the widest point reached.
    double right = std::max(a.x, b.x);
    SimpleFontMetrics metrics;
    std::size_t lineStart = start;
    for (std::size_t i = start; i <= end; ++i) {
        if (i == end || text[i] == u'\n') {
            right = std::max(right, metrics.systemFontWidth(text.substr(lineStart, i - lineStart), fontSize));
            lineStart = i + 1;
        }
    }
    return Rect(origin.x, top, right, lineHeight * static_cast<double>(b.line - a.line + 1));
}

} // namespace veln::sim::TextLayout
