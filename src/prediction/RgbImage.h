// An image as rows of 8-bit RGB pixels, top row first, and its resizing. A plain value; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace veln {

struct RgbImage {
    int width = 0;
    int height = 0;
    // width × height × 3 bytes.
    std::vector<std::uint8_t> pixels;

    bool isValid() const;
    bool operator==(const RgbImage&) const = default;

    // Bilinear resampling to exactly width × height (aspect ratio not kept), pixel centres
    // aligned; an invalid image or size gives an invalid image.
    RgbImage resized(int toWidth, int toHeight) const;
};

} // namespace veln
