#include "coordinator/GhostOverlayController.h"

namespace veln {

GhostOverlayController::GhostOverlayController()
    : GhostOverlayController(std::make_unique<GhostPanel>())
{
}

GhostOverlayController::GhostOverlayController(std::unique_ptr<GhostPanel> panel)
    : m_panel(std::move(panel))
{
}

bool GhostOverlayController::show(const std::string& text, Rect anchor, double fontSize,
                                  std::optional<double> clampToMaxX, bool pill, const AXElement& element,
                                  const std::string& leftText)
{
    if (!m_panel->show(text, anchor, fontSize, clampToMaxX, pill)) {
        hide();
        return false;
    }
    m_currentSuggestion = text;
    m_paintedElement = element;
    m_paintedLeftText = leftText;
    m_paintedAsPill = pill;
    if (onVisibilityChanged)
        onVisibilityChanged(true);
    return true;
}

void GhostOverlayController::hide()
{
    m_currentSuggestion.clear();
    m_paintedLeftText.clear();
    m_paintedElement.reset();
    m_paintedAsPill = false;
    m_panel->orderOut();
    if (onVisibilityChanged)
        onVisibilityChanged(false);
}

} // namespace veln
