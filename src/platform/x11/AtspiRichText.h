// Reads an editable element whose text holds embedded objects (a browser's rich editor, where each
// paragraph, list and link is an object of its own) from the accessibility bus into one text as
// the user sees it (FlatText), with the caret found in the element that really holds it. The
// facility answers such an element's value, caret and bounds from this reading. Main thread.
#pragma once

#include "platform/AXError.h"
#include "platform/x11/AtspiElement.h"
#include "platform/x11/FlatText.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::x11 {

struct RichTextReading {
    FlatText flat;
    // The elements the places of `flat` name; the first is the element read, kept as null here
    // (it holds this reading).
    std::vector<std::shared_ptr<AtspiElement>> elements;
    // Each element's own text, in code points.
    std::vector<std::int64_t> lengths;
};

namespace AtspiRichText {

// Whether an element's text holds embedded objects.
bool holdsObjects(std::string_view text);

// Whether the element is one whose embedded objects are read into its text: an editable element
// that tells which object each U+FFFC stands for. Others keep their text as it is.
bool reads(AtspiAccessible* element);

// The element's text with its objects read in, from its own text and caret (code points; negative
// when it has none) just read. Nothing, with the error, when an object's text cannot be read, or
// the editor holds more than a reading may ask for: no reading rather than a wrong one.
using Wrap = std::function<std::shared_ptr<AtspiElement>(AtspiAccessible*)>;
std::optional<RichTextReading> read(const AtspiElement& element, std::string_view text, std::int64_t caret,
                                    const Wrap& wrap, AXError& error);

} // namespace AtspiRichText

} // namespace veln::x11
