// Image decoding and PNG encoding on Leptonica (the image library Tesseract already brings, built
// on Debian with libpng, libtiff and libjpeg). Stateless; safe from any thread.
#pragma once

#include "platform/ImageCodec.h"

namespace veln::linux_platform {

class LeptonicaImageCodec final : public ImageCodec {
public:
    LeptonicaImageCodec();
    std::optional<BitmapImage> decode(std::string_view data, std::size_t maxPixels = kDefaultMaxPixels) const override;
    std::optional<std::string> encodePNG(const BitmapImage& image) const override;
};

} // namespace veln::linux_platform
