// The simulated overlay panel: keeps what it shows (text, look, frames, font size, icon), whether
// it is on screen, its alpha once any animation ended, and how it last moved, so that tests, the
// scenario driver and the desktop in a browser can read the ghost off it. Main thread.
#pragma once

#include "platform/OverlayPanel.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace veln::sim {

class SimOverlayPanel final : public OverlayPanel {
public:
    // `changed` runs after each present and order-out (the window system's change signal).
    explicit SimOverlayPanel(std::function<void()> changed = {}) : m_changed(std::move(changed)) {}

    void setIcon(const Image& icon) override { m_icon = icon; }
    void present(const OverlayLayout& layout, Rect frame, OverlayTransition transition) override;
    void orderOut() override;
    bool isVisible() const override { return m_visible; }
    Rect frame() const override { return m_frame; }

    // What the panel last showed; nothing before the first present.
    const std::optional<OverlayLayout>& layout() const { return m_layout; }
    const Image& icon() const { return m_icon; }
    std::optional<OverlayTransition> lastTransition() const { return m_lastTransition; }
    // How many times the panel was presented.
    std::size_t presentCount() const { return m_presents; }

private:
    std::function<void()> m_changed;
    Image m_icon;
    std::optional<OverlayLayout> m_layout;
    std::optional<OverlayTransition> m_lastTransition;
    Rect m_frame;
    bool m_visible = false;
    std::size_t m_presents = 0;
};

} // namespace veln::sim
