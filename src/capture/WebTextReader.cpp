#include "capture/WebTextReader.h"

#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/Accessibility.h"
#include "platform/Screens.h"

namespace veln::WebTextReader {

namespace {

Accessibility& ax() { return *Platform::current().accessibility; }

std::optional<AXValue> attribute(const AXElement& e, std::string_view name)
{
    AXResult r = ax().copyAttribute(e, name);
    if (!r.ok() || r.value.isNone())
        return std::nullopt;
    return r.value;
}

std::optional<AXValue> query(const AXElement& e, std::string_view name, const AXValue& parameter)
{
    AXResult r = ax().copyParameterizedAttribute(e, name, parameter);
    if (!r.ok() || r.value.isNone())
        return std::nullopt;
    return r.value;
}

std::optional<AXValue> unorderedRange(const AXElement& e, const AXValue& a, const AXValue& b)
{
    return query(e, "AXTextMarkerRangeForUnorderedTextMarkers", AXValue(AXArray{a, b}));
}

std::optional<std::string> stringFor(const AXElement& e, const AXValue& range)
{
    auto s = query(e, "AXStringForTextMarkerRange", range);
    return s ? s->asString() : std::nullopt;
}

constexpr std::size_t rightTextCharacters = 80;

} // namespace

std::optional<Reading> read(const AXElement& webArea)
{
    auto start = attribute(webArea, "AXStartTextMarker");
    auto selection = attribute(webArea, "AXSelectedTextMarkerRange");
    if (!start || !selection)
        return std::nullopt;
    auto caret = query(webArea, "AXStartTextMarkerForTextMarkerRange", *selection);
    if (!caret)
        caret = query(webArea, "AXEndTextMarkerForTextMarkerRange", *selection);
    if (!caret)
        return std::nullopt;
    auto leftRange = unorderedRange(webArea, *start, *caret);
    if (!leftRange)
        return std::nullopt;
    auto left = stringFor(webArea, *leftRange);
    if (!left)
        return std::nullopt;

    Reading reading;
    reading.leftText = std::move(*left);
    reading.caretOffset = static_cast<std::int64_t>(text::utf16Length(reading.leftText));
    if (auto end = attribute(webArea, "AXEndTextMarker")) {
        if (auto rightRange = unorderedRange(webArea, *caret, *end)) {
            if (auto right = stringFor(webArea, *rightRange))
                reading.rightText = text::graphemePrefix(*right, rightTextCharacters);
        }
    }
    if (auto collapsed = unorderedRange(webArea, *caret, *caret)) {
        auto bounds = query(webArea, "AXBoundsForTextMarkerRange", *collapsed);
        auto r = bounds ? bounds->asRect() : std::nullopt;
        auto screens = Platform::current().screens->screens();
        if (r && r->height() > 0 && !screens.empty()) {
            const double maxY = screens.front().frame.maxY();
            reading.caretRect = Rect(r->maxX(), maxY - r->minY() - r->height(), 0, r->height() <= 1 ? 1 : r->height());
        }
    }
    return reading;
}

std::optional<std::string> documentText(const AXElement& webArea, std::size_t maxChars)
{
    auto start = attribute(webArea, "AXStartTextMarker");
    auto end = attribute(webArea, "AXEndTextMarker");
    if (!start || !end)
        return std::nullopt;
    auto range = unorderedRange(webArea, *start, *end);
    if (!range)
        return std::nullopt;
    auto whole = stringFor(webArea, *range);
    if (!whole)
        return std::nullopt;
    std::string trimmed = text::graphemePrefix(text::trimmed(*whole), maxChars);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace veln::WebTextReader
