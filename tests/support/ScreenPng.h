// A screen's picture written as a PNG file, for the tests that run real applications on a display:
// the caller reads the screen its own way (an X image) and gives each pixel. Test thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace veln::test {

// Writes a `width` x `height` picture whose pixel at (x, y) from the top left is `pixel(x, y)` as
// 0xRRGGBB (higher bits ignored), making the file's folder if missing; false when it could not be
// written.
bool writeScreenPng(const std::string& path, int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel);

} // namespace veln::test
