#include "capture/CaretPlacement.h"

#include "capture/AXTextReader.h"
#include "platform/Accessibility.h"
#include "platform/FontMetrics.h"
#include "platform/Platform.h"
#include "platform/Screens.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace veln::CaretPlacement {

namespace {

// The first character's box as the toolkit answers it, top-left origin; nothing without a height.
std::optional<Rect> firstCharacterBox(const AXElement& element)
{
    auto& ax = *Platform::current().accessibility;
    auto box = ax.copyParameterizedAttribute(element, "AXBoundsForRange", AXValue(AXRange{0, 1})).value.asRect();
    if (!box || box->height() <= 0)
        return std::nullopt;
    return box;
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The caret's line counted from the first, wrapped lines included: each line of the text takes as
// many lines of the field as its width in the system font fills.
double visualLineIndex(const std::vector<std::string_view>& lines, double fieldWidth, double fontSize)
{
    const auto& fonts = *Platform::current().fonts;
    const double usable = std::max(fieldWidth - 10, 40.0);
    double index = static_cast<double>(lines.size() - 1);
    for (std::string_view line : lines)
        index += std::floor(fonts.systemFontWidth(line, fontSize) / usable);
    return index;
}

} // namespace

std::optional<Rect> caretRect(const AXElement& element, std::int64_t caret, std::string_view leftText)
{
    auto precise = AXTextReader::preciseCaret(element, caret, leftText);
    if (!precise)
        return AXTextReader::estimatedCaret(element, caret, leftText);
    const auto lines = linesOf(leftText);
    if (lines.size() == 1)
        return precise;
    // On a later line the caret cannot share the first character's y; a toolkit that says so
    // answers the first line's y for every line.
    const auto screens = Platform::current().screens->screens();
    const auto first = firstCharacterBox(element);
    if (screens.empty() || !first)
        return precise;
    const double screenMaxY = screens.front().frame.maxY();
    const double caretTop = screenMaxY - precise->maxY();
    if (std::abs(caretTop - first->minY()) > 1)
        return precise;

    const double lineHeight = first->height();
    const auto frame = AXTextReader::elementFrameQuartz(element);
    const double index = frame ? visualLineIndex(lines, frame->width(), lineHeight / 1.3)
                               : static_cast<double>(lines.size() - 1);
    double top = first->minY() + lineHeight * index;
    if (frame)
        top = std::max(frame->minY(), std::min(top, frame->maxY() - lineHeight));
    return Rect(precise->minX(), screenMaxY - top - lineHeight, 0, lineHeight);
}

} // namespace veln::CaretPlacement
