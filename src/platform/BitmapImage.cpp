#include "platform/BitmapImage.h"

#include <algorithm>

namespace veln {

BitmapImage::BitmapImage(int w, int h)
    : width(w > 0 ? w : 0)
    , height(h > 0 ? h : 0)
    , rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0xFF)
{
}

BitmapImage BitmapImage::scaledToFit(std::size_t maxPixels) const
{
    if (isEmpty() || pixelCount() <= maxPixels || maxPixels == 0)
        return *this;
    int factor = 2;
    auto fits = [&](int f) {
        const std::size_t w = static_cast<std::size_t>((width + f - 1) / f);
        const std::size_t h = static_cast<std::size_t>((height + f - 1) / f);
        return w * h <= maxPixels;
    };
    while (!fits(factor))
        ++factor;
    BitmapImage out((width + factor - 1) / factor, (height + factor - 1) / factor);
    for (int oy = 0; oy < out.height; ++oy) {
        for (int ox = 0; ox < out.width; ++ox) {
            unsigned sum[4] = {0, 0, 0, 0};
            unsigned count = 0;
            for (int y = oy * factor; y < std::min(height, (oy + 1) * factor); ++y) {
                for (int x = ox * factor; x < std::min(width, (ox + 1) * factor); ++x) {
                    const std::uint8_t* p = pixel(x, y);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[c];
                    ++count;
                }
            }
            std::uint8_t* q = out.rgba.data() + (static_cast<std::size_t>(oy) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(ox)) * 4;
            for (int c = 0; c < 4; ++c)
                q[c] = static_cast<std::uint8_t>(sum[c] / count);
        }
    }
    return out;
}

} // namespace veln
