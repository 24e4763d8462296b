#include "support/ScreenPng.h"

#include <cairo.h>

#include <filesystem>

namespace veln::test {

bool writeScreenPng(const std::string& path, int width, int height, const std::function<std::uint32_t(int x, int y)>& pixel)
{
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* pixels = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<std::uint32_t*>(pixels + y * stride)[x] = pixel(x, y) & 0xFFFFFF;
    cairo_surface_mark_dirty(picture);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const bool written = cairo_surface_write_to_png(picture, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    return written;
}

} // namespace veln::test
