#include "platform/sim/SceneRenderer.h"

#include <cairo.h>

#include <memory>

namespace veln::sim::SceneRenderer {

namespace {

// Far above any display; keeps a mistaken size from allocating gigabytes.
constexpr long kMaxPixels = 64L * 1024 * 1024;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

void selectFont(cairo_t* cr, double size)
{
    cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void paint(cairo_t* cr, const SceneFill& fill)
{
    cairo_set_source_rgb(cr, fill.colour.red, fill.colour.green, fill.colour.blue);
    cairo_rectangle(cr, fill.rect.minX(), fill.rect.minY(), fill.rect.width(), fill.rect.height());
    cairo_fill(cr);
}

void paint(cairo_t* cr, const SceneText& run)
{
    if (run.text.empty())
        return;
    cairo_save(cr);
    cairo_rectangle(cr, run.clip.minX(), run.clip.minY(), run.clip.width(), run.clip.height());
    cairo_clip(cr);
    selectFont(cr, run.fontSize);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    cairo_set_source_rgb(cr, run.colour.red, run.colour.green, run.colour.blue);
    cairo_move_to(cr, run.origin.x, run.origin.y + extents.ascent);
    cairo_show_text(cr, run.text.c_str());
    cairo_restore(cr);
}

} // namespace

std::optional<BitmapImage> render(const Scene& scene, int pixelWidth, int pixelHeight)
{
    if (scene.width <= 0 || scene.height <= 0 || pixelWidth <= 0 || pixelHeight <= 0
        || static_cast<long>(pixelWidth) * pixelHeight > kMaxPixels)
        return std::nullopt;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixelWidth, pixelHeight));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    ContextPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), pixelWidth / scene.width, pixelHeight / scene.height);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    for (const auto& item : scene.items)
        std::visit([&](const auto& op) { paint(cr.get(), op); }, item);
    cairo_surface_flush(surface.get());

    BitmapImage image(pixelWidth, pixelHeight);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < pixelHeight; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixelWidth) * 4;
        for (int x = 0; x < pixelWidth; ++x) {
            const std::uint32_t p = row[x];
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
            out[3] = 0xFF;
            out += 4;
        }
    }
    return image;
}

double textWidth(const std::string& text, double fontSize)
{
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
    ContextPtr cr(cairo_create(surface.get()));
    selectFont(cr.get(), fontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(cr.get(), text.c_str(), &extents);
    return extents.x_advance;
}

} // namespace veln::sim::SceneRenderer
