// On-device text recognition: the lines of text in a bitmap, each with its best readings and
// where it stands. Boxes are normalised to the image (0 to 1) with the origin at the bottom left,
// so a line near the top has a large y. recognize() blocks for as long as recognition takes
// (up to seconds on a full screen): callers run it off the main thread, one call at a time.
#pragma once

#include "platform/BitmapImage.h"
#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace veln {

struct TextObservation {
    // Readings of the line, best first; may be empty.
    std::vector<std::string> candidates;
    Rect boundingBox;

    bool operator==(const TextObservation&) const = default;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The recognised lines in no particular order; an empty list when the image holds no text;
    // nothing when recognition could not run.
    virtual std::optional<std::vector<TextObservation>> recognize(const BitmapImage& image) = 0;
};

} // namespace veln
