// The ghost's panel: lays out one suggestion (text, then a small copy of the application icon)
// either inline, so that the text starts exactly at the caret, or as a pill above the field with a
// Tab-key sign, and puts it on the platform's overlay panel with a fade, a jump or a short slide.
// Built once by the overlay controller and only re-laid out per paint. Main thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/OverlayPanel.h"

#include <memory>
#include <optional>
#include <string>

namespace veln {

class FontMetrics;

class GhostPanel {
public:
    // The gap between the end of the text and the icon.
    static constexpr double iconSpacing = 5;
    // Less room than this for the text (points) and nothing is shown.
    static constexpr double minimumRoom = 24;

    // On the installed platform's window system and font metrics.
    GhostPanel();
    GhostPanel(std::shared_ptr<OverlayPanel> panel, std::shared_ptr<FontMetrics> fonts);
    GhostPanel(const GhostPanel&) = delete;
    GhostPanel& operator=(const GhostPanel&) = delete;

    // Lays out `text` for the anchor (a caret rectangle, or the pill anchor), the font size, an
    // optional right limit in screen x and the pill flag, and shows it. False when there was not
    // enough room: the panel is then ordered out.
    bool show(const std::string& text, Rect anchor, double fontSize, std::optional<double> clampToMaxX, bool pill);
    void orderOut();
    bool isVisible() const;

    // The icon's side for a font size: one point more than the font, at least 13, at most 16.
    static double iconSize(double fontSize);

private:
    std::shared_ptr<OverlayPanel> m_panel;
    std::shared_ptr<FontMetrics> m_fonts;
};

} // namespace veln
