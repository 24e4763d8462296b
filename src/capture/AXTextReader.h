// Reading other applications' text fields through Accessibility: role, value, caret offset, the
// caret's screen rectangle (range bounds, then the enclosing web area, then a font-metric estimate),
// the focused element inside a container, and whether two references denote the same field.
// Stateless; main thread. Every read runs under the messaging time-out the caller set on the
// element and answers nothing on any failure. Rectangles for painting are bottom-left-origin,
// flipped against the first screen; caret rectangles have width 0.
#pragma once

#include "platform/AXValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veln::AXTextReader {

std::optional<std::string> role(const AXElement& element);
std::optional<std::string> value(const AXElement& element);
// The location of the selected text range.
std::optional<std::int64_t> caretOffset(const AXElement& element);
// Role or subrole "AXSecureTextField": such a field's value is never read.
bool isSecureField(const AXElement& element);

// `textBefore` is the text before the caret as last read (empty when unknown): after a line break
// the caret is placed from the box after it, not from the break's.
std::optional<Rect> preciseCaret(const AXElement& element, std::int64_t caret, std::string_view textBefore);
// Only when preciseCaret answered nothing; fallbackText is the text before the caret.
std::optional<Rect> estimatedCaret(const AXElement& element, std::int64_t caret,
                                   std::optional<std::string_view> fallbackText);
std::optional<Rect> fieldFrameAppKit(const AXElement& element);
std::optional<double> windowMaxX(const AXElement& element);
std::optional<double> fontSizeOf(const AXElement& element);

AXElement enclosingWebArea(const AXElement& element);
AXElement focusedDescendant(const AXElement& container);
bool sameTextElement(const AXElement& a, const AXElement& b);
// One line of raw bounds answers around the caret, for placement diagnostics.
std::string caretDebug(const AXElement& element, std::int64_t caret);

// "AXPosition" and "AXSize" as one top-left-origin rectangle, known only with a positive size.
std::optional<Rect> elementFrameQuartz(const AXElement& element);

// A snapshot of one focused text element, to tell whether a later reference is the same field.
struct ElementIdentity {
    AXElement element;
    std::int32_t pid = 0;
    std::optional<std::string> role;
    std::optional<Rect> frame;

    // Nothing when the element's process id cannot be read; role and frame are read at once.
    static std::optional<ElementIdentity> make(const AXElement& element);
    // Same element, or same process and role with frames within 4 points in origin and 8 in size.
    bool matches(const ElementIdentity& other) const;
};

} // namespace veln::AXTextReader
