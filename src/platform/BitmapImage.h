// A decoded image in memory: 8-bit RGBA pixels, rows top to bottom, no premultiplied alpha. What
// screen capture produces, image decoding yields and text recognition reads. A plain value; any
// thread (copies are independent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veln {

struct BitmapImage {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes: red, green, blue, alpha.
    std::vector<std::uint8_t> rgba;

    BitmapImage() = default;
    // Opaque white.
    BitmapImage(int w, int h);

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::size_t pixelCount() const
    {
        return isEmpty() ? 0 : static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    const std::uint8_t* pixel(int x, int y) const
    {
        return rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    }

    // The image shrunk by one whole factor (averaging each block of pixels) until it has at most
    // `maxPixels` pixels; the image itself when it already fits. Text stays legible at the factors
    // this is used for, which a plain pixel drop would not keep.
    BitmapImage scaledToFit(std::size_t maxPixels) const;

    bool operator==(const BitmapImage&) const = default;
};

} // namespace veln
