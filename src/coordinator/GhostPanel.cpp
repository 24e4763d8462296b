#include "coordinator/GhostPanel.h"

#include "platform/AppBundle.h"
#include "platform/FontMetrics.h"
#include "platform/Platform.h"
#include "platform/WindowSystem.h"

#include <algorithm>
#include <cmath>

namespace veln {

namespace {

// A label sized to fit is the text's width plus the cell's two points of padding on each side.
constexpr double labelPadding = 4;

// The bundle's "AppIcon" of type "icns"; when it cannot be loaded, the generic application icon
// the desktop draws for a program without one of its own.
Image appIcon()
{
    auto platform = Platform::installed();
    if (platform && platform->bundle) {
        if (auto icon = platform->bundle->imageResource("AppIcon", "icns"))
            return *icon;
    }
    return Image{"symbol:app", 16, 16, false, ""};
}

} // namespace

GhostPanel::GhostPanel()
    : GhostPanel(Platform::current().windows->makeOverlayPanel(), Platform::current().fonts)
{
}

GhostPanel::GhostPanel(std::shared_ptr<OverlayPanel> panel, std::shared_ptr<FontMetrics> fonts)
    : m_panel(std::move(panel))
    , m_fonts(std::move(fonts))
{
    Image icon = appIcon();
    icon.accessibilityDescription = "Tarno suggestion";
    m_panel->setIcon(icon);
}

double GhostPanel::iconSize(double fontSize)
{
    const double candidate = fontSize + 1;
    if (candidate >= 16)
        return 16;
    return std::round(std::max(candidate, 13.0));
}

bool GhostPanel::show(const std::string& text, Rect anchor, double fontSize, std::optional<double> clampToMaxX,
                      bool pill)
{
    const std::string shown = pill ? text + "  \u21E5" : text;
    // Margin, label inset and extra height: the pill pads its text, the inline label starts two
    // points early so that its text, not its cell, starts at the caret.
    const double m = pill ? 9 : 0;
    const double l = pill ? 0 : 2;
    const double f = pill ? 8 : 0;

    double lw = (m_fonts ? m_fonts->systemFontWidth(shown, fontSize) : 0) + labelPadding;
    const double lh = m_fonts ? m_fonts->systemFontLineHeight(fontSize) : std::ceil(fontSize * 1.25);
    const double i = iconSize(fontSize);
    const double h = std::max({anchor.height(), lh, i});
    const double H = f + h;

    if (clampToMaxX) {
        const double room = l + (*clampToMaxX - 6 - anchor.maxX() - 5 - i) - 2 * m;
        if (room < minimumRoom) {
            m_panel->orderOut();
            return false;
        }
        lw = std::min(room, lw);
    }

    OverlayLayout layout;
    layout.text = shown;
    layout.fontSize = fontSize;
    layout.look = pill ? OverlayLook::pill : OverlayLook::inlineText;
    layout.labelFrame = Rect(m - l, (H - lh) * 0.5, l + lw, lh);
    const double iconX = m + lw - l + iconSpacing;
    layout.iconFrame = Rect(iconX, (H - i) * 0.5, i, i);
    layout.iconCornerRadius = 0.26 * i;
    layout.cornerRadius = pill ? H * 0.5 : 0;
    const double W = std::max(1.0, iconX + i + m);

    const Rect target(anchor.maxX(), anchor.minY(), W, H);
    OverlayTransition transition = OverlayTransition::fadeIn;
    if (m_panel->isVisible()) {
        const Rect current = m_panel->frame();
        const bool far = std::abs(target.minX() - current.minX()) > 2 || std::abs(target.minY() - current.minY()) > 2;
        transition = far ? OverlayTransition::jump : OverlayTransition::slide;
    }
    m_panel->present(layout, target, transition);
    return true;
}

void GhostPanel::orderOut()
{
    m_panel->orderOut();
}

bool GhostPanel::isVisible() const
{
    return m_panel->isVisible();
}

} // namespace veln
