#include "platform/sim/SimOverlayPanel.h"

namespace veln::sim {

void SimOverlayPanel::present(const OverlayLayout& layout, Rect frame, OverlayTransition transition)
{
    m_layout = layout;
    m_frame = frame;
    m_lastTransition = transition;
    m_visible = true;
    ++m_presents;
    if (m_changed)
        m_changed();
}

void SimOverlayPanel::orderOut()
{
    m_visible = false;
    if (m_changed)
        m_changed();
}

} // namespace veln::sim
