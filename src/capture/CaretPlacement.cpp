#include "capture/CaretPlacement.h"

#include "base/Text.h"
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

// A character's box without height, as a toolkit that measures only advances answers it (top-left
// origin); nothing for any other answer.
std::optional<Rect> flatBox(const AXElement& element, std::int64_t location)
{
    if (location < 0)
        return std::nullopt;
    auto& ax = *Platform::current().accessibility;
    auto box = ax.copyParameterizedAttribute(element, "AXBoundsForRange", AXValue(AXRange{location, 1})).value.asRect();
    if (!box || box->size.height != 0 || box->size.width <= 0)
        return std::nullopt;
    return box;
}

// The UTF-16 length of `line` without its last character.
std::int64_t utf16BeforeLast(std::string_view line)
{
    std::size_t last = line.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(line[last]) & 0xC0) == 0x80)
        --last;
    return static_cast<std::int64_t>(text::utf16Length(line.substr(0, last)));
}

// Where boxes without height put the caret. KDE's text editor answers each character's advance at
// its line's top, moved right by the width of the border left of its text (line numbers, marks):
// the first column's box tells that width, as the text starts at the field's left edge. The line's
// height is the distance down from the last character of an earlier line, over the line breaks in
// between (the estimate's without one); an empty last line, which has no box, lies that far below.
std::optional<Rect> placedFromFlatBoxes(const AXElement& element, std::int64_t caret, std::string_view leftText)
{
    const auto screens = Platform::current().screens->screens();
    const auto frame = AXTextReader::elementFrameQuartz(element);
    if (screens.empty() || !frame)
        return std::nullopt;
    const auto lines = linesOf(leftText);
    const std::string_view line = lines.back();
    const std::int64_t lineStart = caret - static_cast<std::int64_t>(text::utf16Length(line));

    // The caret's x and its line's top (and that of the line's first column, on a line that wraps):
    // after the character before it on its line, else at the first column before the one after it.
    std::optional<double> x, top, firstTop;
    if (!line.empty()) {
        const auto before = flatBox(element, caret - 1);
        const auto firstColumn = flatBox(element, lineStart);
        if (!before || !firstColumn)
            return std::nullopt;
        x = before->maxX() - std::max(0.0, firstColumn->minX() - frame->minX());
        top = before->minY();
        firstTop = firstColumn->minY();
    } else if (const auto after = flatBox(element, caret)) {
        x = frame->minX();
        top = firstTop = after->minY();
    }

    double lineHeight = std::round(std::clamp(AXTextReader::fontSizeOf(element).value_or(14.0), 10.0, 30.0) * 1.3);
    std::int64_t lineEnd = lineStart - 1; // the line break before the caret's line
    for (std::size_t i = lines.size() - 1, breaks = 1; i-- > 0; ++breaks) {
        const std::string_view earlier = lines[i];
        const std::int64_t earlierStart = lineEnd - static_cast<std::int64_t>(text::utf16Length(earlier));
        lineEnd = earlierStart - 1;
        if (earlier.empty())
            continue;
        const auto last = flatBox(element, earlierStart + utf16BeforeLast(earlier));
        if (!last)
            break;
        if (firstTop) {
            const double measured = (*firstTop - last->minY()) / static_cast<double>(breaks);
            if (measured >= 4 && measured <= 200)
                lineHeight = measured;
        } else {
            x = frame->minX();
            top = last->minY() + lineHeight * static_cast<double>(breaks);
        }
        break;
    }
    if (!x || !top || *x < frame->minX() - 4 || *x > frame->maxX() + 4)
        return std::nullopt;
    const double screenMaxY = screens.front().frame.maxY();
    return Rect(*x, screenMaxY - *top - lineHeight, 0, lineHeight);
}

} // namespace

std::optional<Rect> caretRect(const AXElement& element, std::int64_t caret, std::string_view leftText)
{
    auto precise = AXTextReader::preciseCaret(element, caret, leftText);
    if (!precise) {
        if (auto placed = placedFromFlatBoxes(element, caret, leftText))
            return placed;
        return AXTextReader::estimatedCaret(element, caret, leftText);
    }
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
