// Draws a scene into a bitmap with Cairo, its text in DejaVu Sans through FreeType, so that text
// recognition reads real glyphs. The scene is scaled to fill the requested pixel size. Any thread;
// each call uses its own surface.
#pragma once

#include "platform/BitmapImage.h"
#include "platform/sim/Scene.h"

#include <optional>

namespace veln::sim::SceneRenderer {

inline constexpr const char* kFontFamily = "DejaVu Sans";

// Nothing for an empty scene or size, or a size past what one image may hold.
std::optional<BitmapImage> render(const Scene& scene, int pixelWidth, int pixelHeight);

// Width in points of one line of text in the renderer's font (for laying text out in scenes).
double textWidth(const std::string& text, double fontSize);

} // namespace veln::sim::SceneRenderer
