// Writes an RGB image as a 24-bit BMP file, the simplest format the image readers take, so tests
// can hand a real image file to the vision path.
#pragma once

#include "prediction/RgbImage.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace veln::test {

inline void writeBmp(const std::filesystem::path& path, const RgbImage& image)
{
    const std::uint32_t rowBytes = (std::uint32_t(image.width) * 3 + 3) & ~3u;
    const std::uint32_t pixelBytes = rowBytes * std::uint32_t(image.height);
    std::string file;
    auto u16 = [&](std::uint32_t v) { file.push_back(char(v & 0xFF)); file.push_back(char((v >> 8) & 0xFF)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    file += "BM";
    u32(54 + pixelBytes);
    u32(0);
    u32(54);
    u32(40);
    u32(std::uint32_t(image.width));
    u32(std::uint32_t(image.height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    // Rows bottom-up, each pixel blue-green-red, each row padded to four bytes.
    for (int y = image.height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const auto* p = &image.pixels[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3];
            row += char(p[2]);
            row += char(p[1]);
            row += char(p[0]);
        }
        row.resize(rowBytes, '\0');
        file += row;
    }
    std::ofstream(path, std::ios::binary) << file;
}

} // namespace veln::test
