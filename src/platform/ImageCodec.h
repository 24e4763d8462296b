// Image files in memory: decoding PNG, TIFF and JPEG data (for instance copied images) into
// bitmaps, and encoding a bitmap as PNG. Decoding refuses images above a pixel cap before it
// allocates their pixels, so a small file that claims a huge size costs nothing. Stateless;
// safe from any thread.
#pragma once

#include "platform/BitmapImage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

class ImageCodec {
public:
    // Larger than any screen a user copies from (a 6K display is 20 megapixels), small enough that
    // a decoded image stays around 100 MB.
    static constexpr std::size_t kDefaultMaxPixels = 25'000'000;

    virtual ~ImageCodec() = default;
    // Nothing for data that is not an image of a known format, is damaged, or has more than
    // `maxPixels` pixels. A multi-page TIFF gives its first page.
    virtual std::optional<BitmapImage> decode(std::string_view data, std::size_t maxPixels = kDefaultMaxPixels) const = 0;
    // PNG bytes of the image; nothing for an empty image.
    virtual std::optional<std::string> encodePNG(const BitmapImage& image) const = 0;
};

} // namespace veln
