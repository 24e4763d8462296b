#include "prediction/RgbImage.h"

#include <algorithm>
#include <cmath>

namespace veln {

bool RgbImage::isValid() const
{
    return width > 0 && height > 0 && pixels.size() == std::size_t(width) * std::size_t(height) * 3;
}

RgbImage RgbImage::resized(int toWidth, int toHeight) const
{
    if (!isValid() || toWidth <= 0 || toHeight <= 0)
        return {};
    if (toWidth == width && toHeight == height)
        return *this;
    RgbImage out{toWidth, toHeight, std::vector<std::uint8_t>(std::size_t(toWidth) * std::size_t(toHeight) * 3)};
    const double scaleX = double(width) / toWidth;
    const double scaleY = double(height) / toHeight;
    auto at = [this](int x, int y, int c) { return double(pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)]); };
    for (int y = 0; y < toHeight; ++y) {
        const double sy = std::clamp((y + 0.5) * scaleY - 0.5, 0.0, double(height - 1));
        const int y0 = int(sy);
        const int y1 = std::min(y0 + 1, height - 1);
        const double fy = sy - y0;
        for (int x = 0; x < toWidth; ++x) {
            const double sx = std::clamp((x + 0.5) * scaleX - 0.5, 0.0, double(width - 1));
            const int x0 = int(sx);
            const int x1 = std::min(x0 + 1, width - 1);
            const double fx = sx - x0;
            for (int c = 0; c < 3; ++c) {
                const double top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
                const double bottom = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
                out.pixels[(std::size_t(y) * std::size_t(toWidth) + std::size_t(x)) * 3 + std::size_t(c)] =
                    std::uint8_t(std::lround(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 255.0)));
            }
        }
    }
    return out;
}

} // namespace veln
