#include "capture/AXTextReader.h"

#include "base/Text.h"
#include "capture/WebTextReader.h"
#include "platform/Platform.h"
#include "platform/Accessibility.h"
#include "platform/FontMetrics.h"
#include "platform/Screens.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace veln::AXTextReader {

namespace {

Accessibility& ax() { return *Platform::current().accessibility; }

// Top of the first screen in bottom-left coordinates; nothing when there is no screen.
std::optional<double> firstScreenMaxY()
{
    auto screens = Platform::current().screens->screens();
    if (screens.empty())
        return std::nullopt;
    return screens.front().frame.maxY();
}

struct Bounds {
    AXError error = AXError::success;
    std::optional<Rect> rect;
    bool negative = false;
    bool unmade = false;
};

// "AXBoundsForRange" for one range; a negative location is never asked.
Bounds rangeBounds(const AXElement& element, std::int64_t location, std::int64_t length)
{
    Bounds b;
    if (location < 0) {
        b.negative = true;
        return b;
    }
    if (length < 0) {
        b.unmade = true;
        return b;
    }
    AXResult r = ax().copyParameterizedAttribute(element, "AXBoundsForRange", AXValue(AXRange{location, length}));
    b.error = r.error;
    if (r.ok())
        b.rect = r.value.asRect();
    return b;
}

std::string integerText(double v)
{
    return std::to_string(static_cast<long long>(v));
}

std::string rectText(const Rect& r)
{
    return "(" + integerText(r.origin.x) + "," + integerText(r.origin.y) + "," + integerText(r.size.width) + "x"
           + integerText(r.size.height) + ")";
}

std::string rawText(const Bounds& b)
{
    if (b.negative)
        return "neg";
    if (b.unmade)
        return "mk?";
    if (!b.rect)
        return "e" + std::to_string(code(b.error));
    return rectText(*b.rect);
}

} // namespace

std::optional<std::string> role(const AXElement& element)
{
    return ax().copyAttribute(element, "AXRole").value.asString();
}

std::optional<std::string> value(const AXElement& element)
{
    return ax().copyAttribute(element, "AXValue").value.asString();
}

std::optional<std::int64_t> caretOffset(const AXElement& element)
{
    auto range = ax().copyAttribute(element, "AXSelectedTextRange").value.asRange();
    if (!range)
        return std::nullopt;
    return range->location;
}

bool isSecureField(const AXElement& element)
{
    if (role(element) == "AXSecureTextField")
        return true;
    return ax().copyAttribute(element, "AXSubrole").value.asString() == "AXSecureTextField";
}

std::optional<Rect> elementFrameQuartz(const AXElement& element)
{
    auto position = ax().copyAttribute(element, "AXPosition").value.asPoint();
    if (!position)
        return std::nullopt;
    auto size = ax().copyAttribute(element, "AXSize").value.asSize();
    if (!size || size->width <= 0 || size->height <= 0)
        return std::nullopt;
    return Rect(*position, *size);
}

namespace {
bool endsWithLineBreak(std::string_view text)
{
    for (std::string_view lineBreak : {"\n", "\r", "\u2028", "\u2029"}) {
        if (text.ends_with(lineBreak))
            return true;
    }
    return false;
}
} // namespace

namespace {

// The caret's box after a line break that ends the text, where the toolkit answers the break's
// own box on the line above (GTK 3: a range past the text's end is its last character's): the
// start of the next line, below the break, at the left edge of the break's own line.
Rect startOfLineAfterBreak(const AXElement& element, std::int64_t c, std::string_view textBefore, const Rect& chosen)
{
    const Bounds breakBox = rangeBounds(element, c - 1, 1);
    if (!breakBox.rect || breakBox.rect->height() <= 0)
        return chosen;
    const Rect& br = *breakBox.rect;
    const double middle = chosen.minY() + chosen.height() / 2;
    if (middle < br.minY() || middle > br.maxY())
        return chosen; // on a line of its own: the toolkit placed it
    // The break's line starts after the break before it.
    std::string_view withoutBreak = textBefore;
    for (std::string_view lineBreak : {"\r\n", "\n", "\r", "\u2028", "\u2029"}) {
        if (withoutBreak.ends_with(lineBreak)) {
            withoutBreak.remove_suffix(lineBreak.size());
            break;
        }
    }
    const std::size_t previous = withoutBreak.find_last_of("\n\r");
    const std::string_view line = previous == std::string_view::npos ? withoutBreak : withoutBreak.substr(previous + 1);
    double left = br.minX();
    if (!line.empty()) {
        const auto start = c - static_cast<std::int64_t>(text::utf16Length(textBefore.substr(withoutBreak.size())))
                           - static_cast<std::int64_t>(text::utf16Length(line));
        if (const Bounds first = rangeBounds(element, start, 1); first.rect && first.rect->height() > 0)
            left = first.rect->minX();
    }
    return Rect(left, br.maxY(), 0, br.height());
}

} // namespace

std::optional<Rect> preciseCaret(const AXElement& element, std::int64_t c, std::string_view textBefore)
{
    struct Choice {
        Rect rect;
        double edge;
    };
    std::optional<Choice> chosen;
    auto tryRange = [&](std::int64_t location, std::int64_t length, bool trailingEdge, bool needsWidth) {
        if (chosen)
            return;
        Bounds b = rangeBounds(element, location, length);
        if (!b.rect || b.rect->height() <= 0 || (needsWidth && b.rect->width() <= 0))
            return;
        chosen = Choice{*b.rect, trailingEdge ? b.rect->maxX() : b.rect->minX()};
    };
    // After a line break the caret starts the next line: the break's own box, and the text
    // before the caret, end on the line above.
    const bool afterBreak = endsWithLineBreak(textBefore);
    if (c > 0 && !afterBreak)
        tryRange(c - 1, 1, true, false); // the character before the caret
    tryRange(c, 1, false, false);        // the character after it
    tryRange(c, 0, false, false);        // the empty range at the caret
    if (c > 0 && !afterBreak)
        tryRange(0, c, true, true);      // everything before the caret
    if (chosen && afterBreak && c > 0)
        chosen->rect = startOfLineAfterBreak(element, c, textBefore, chosen->rect);
    if (chosen && afterBreak)
        chosen->edge = chosen->rect.minX();

    const auto screenMaxY = firstScreenMaxY();
    if (!screenMaxY)
        return std::nullopt;
    if (!chosen) {
        AXElement web = enclosingWebArea(element);
        if (!web)
            return std::nullopt;
        auto reading = WebTextReader::read(web);
        return reading ? reading->caretRect : std::nullopt;
    }

    const Rect& r = chosen->rect;
    if (auto f = elementFrameQuartz(element); f && (f->minY() >= r.maxY() || r.minY() >= f->maxY())) {
        // The application answered a rectangle outside its own field: keep the height, centre it.
        const double h = r.height();
        const double x = (r.minX() >= f->minX() - 4 && r.minX() <= f->maxX() + 4) ? chosen->edge : f->minX() + 5;
        const double top = f->minY() + std::max(0.0, (f->height() - h) * 0.5);
        return Rect(x, *screenMaxY - top - h, 0, h);
    }
    const double height = r.height() <= 1 ? 1 : r.height();
    return Rect(chosen->edge, *screenMaxY - r.minY() - r.height(), 0, height);
}

std::optional<Rect> estimatedCaret(const AXElement& element, std::int64_t, std::optional<std::string_view> fallbackText)
{
    const auto screenMaxY = firstScreenMaxY();
    if (!screenMaxY)
        return std::nullopt;
    const auto f = elementFrameQuartz(element);
    if (!f)
        return std::nullopt;
    const double s = std::clamp(fontSizeOf(element).value_or(14.0), 10.0, 30.0);

    // Empty pieces count as lines: a caret after a line feed sits at the start of the next line.
    const std::string_view text = fallbackText.value_or(std::string_view());
    const std::size_t lineFeeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t lastBreak = text.rfind('\n');
    const std::string_view currentLine = lastBreak == std::string_view::npos ? text : text.substr(lastBreak + 1);

    const double w = Platform::current().fonts->systemFontWidth(currentLine, s);
    const double usable = std::max(f->width() - 10, 40.0);
    const double k = std::floor(w / usable);
    const double n = static_cast<double>(lineFeeds) + k;
    const double x = std::min(f->maxX() - 4, f->minX() + 5 + (w - usable * k));
    const double lineHeight = std::round(s * 1.3);
    const double top = std::min(f->maxY() - lineHeight, f->minY() + 4 + lineHeight * n);
    return Rect(x, *screenMaxY - top - lineHeight, 0, lineHeight);
}

std::optional<Rect> fieldFrameAppKit(const AXElement& element)
{
    const auto screenMaxY = firstScreenMaxY();
    const auto f = elementFrameQuartz(element);
    if (!screenMaxY || !f)
        return std::nullopt;
    return Rect(f->minX(), *screenMaxY - f->maxY(), f->width(), f->height());
}

std::optional<double> windowMaxX(const AXElement& element)
{
    AXElement window = ax().copyAttribute(element, "AXWindow").value.asElement();
    if (!window)
        return std::nullopt;
    auto f = elementFrameQuartz(window);
    return f ? std::optional(f->maxX()) : std::nullopt;
}

std::optional<double> fontSizeOf(const AXElement& element)
{
    auto font = ax().copyAttribute(element, "AXFont").value;
    auto size = font.entry("AXFontSize");
    if (!size)
        return std::nullopt;
    auto number = size->asNumber();
    if (!number || *number <= 0)
        return std::nullopt;
    return number;
}

AXElement enclosingWebArea(const AXElement& element)
{
    AXElement current = element;
    for (int tested = 0; current && tested < 8; ++tested) {
        if (role(current) == "AXWebArea")
            return current;
        current = ax().copyAttribute(current, "AXParent").value.asElement();
    }
    return nullptr;
}

AXElement focusedDescendant(const AXElement& container)
{
    if (AXElement direct = ax().copyAttribute(container, "AXFocusedUIElement").value.asElement(); direct && direct != container)
        return direct;

    constexpr int maxLevels = 8;
    constexpr std::size_t maxNodes = 250;
    std::vector<AXElement> level{container};
    std::size_t examined = 0;
    for (int searched = 0;; ++searched) {
        if (level.empty() || searched >= maxLevels || examined >= maxNodes)
            return nullptr;
        std::vector<AXElement> next;
        for (const AXElement& member : level) {
            auto children = ax().copyAttribute(member, "AXChildren").value.asElements().value_or(std::vector<AXElement>());
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (examined + i >= maxNodes)
                    return nullptr;
                if (ax().copyAttribute(children[i], "AXFocused").value.asBool() == true)
                    return children[i];
                next.push_back(children[i]);
            }
            examined += children.size();
        }
        level = std::move(next);
    }
}

bool sameTextElement(const AXElement& a, const AXElement& b)
{
    if (a && a == b)
        return true;
    auto ia = ElementIdentity::make(a);
    auto ib = ElementIdentity::make(b);
    return ia && ib && ia->matches(*ib);
}

std::string caretDebug(const AXElement& element, std::int64_t c)
{
    std::string line = role(element).value_or("?");
    line += " off" + std::to_string(c);
    line += " b-1=" + rawText(rangeBounds(element, c - 1, 1));
    line += " b0=" + rawText(rangeBounds(element, c, 0));
    line += " bFull=" + rawText(rangeBounds(element, 0, c));
    auto frame = elementFrameQuartz(element);
    line += " frame=" + (frame ? rectText(*frame) : std::string("nil"));
    return line;
}

std::optional<ElementIdentity> ElementIdentity::make(const AXElement& element)
{
    if (!element)
        return std::nullopt;
    auto pid = ax().pid(element);
    if (!pid)
        return std::nullopt;
    return ElementIdentity{element, *pid, AXTextReader::role(element), elementFrameQuartz(element)};
}

bool ElementIdentity::matches(const ElementIdentity& other) const
{
    if (element && element == other.element)
        return true;
    if (pid != other.pid || role != other.role || !frame || !other.frame)
        return false;
    return std::abs(frame->minX() - other.frame->minX()) < 4 && std::abs(frame->minY() - other.frame->minY()) < 4
           && std::abs(frame->width() - other.frame->width()) < 8 && std::abs(frame->height() - other.frame->height()) < 8;
}

} // namespace veln::AXTextReader
