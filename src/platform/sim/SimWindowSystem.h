// The simulated desktop's windows: one screen, windows kept in front-to-back order, every window
// ever made remembered so tests can look at what opened. Main thread.
#pragma once

#include "platform/WindowSystem.h"

namespace veln::sim {

class SimOverlayPanel;

class SimWindowSystem final : public WindowSystem, public std::enable_shared_from_this<SimWindowSystem> {
public:
    explicit SimWindowSystem(Rect screen = Rect{{0, 0}, {1440, 900}});

    std::shared_ptr<Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) override;
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override;
    std::vector<std::shared_ptr<Window>> visibleWindows() const override;
    Rect screenFrame() const override { return m_screen; }
    void setLastWindowClosedHandler(std::function<void()> handler) override;

    // Every window made so far that someone still holds, oldest first.
    std::vector<std::shared_ptr<Window>> allWindows() const;
    // The window in front, or null.
    std::shared_ptr<Window> frontWindow() const;
    // Every overlay panel made so far that someone still holds, oldest first.
    std::vector<std::shared_ptr<SimOverlayPanel>> overlayPanels() const;
    // Called after a window came to the front or left the screen, and after an overlay panel was
    // presented or ordered out. Handlers must not change the windows.
    [[nodiscard]] Subscription onChange(std::function<void()> handler);

private:
    class SimWindow;
    void bringToFront(Window* window);
    void removeFromScreen(Window* window);
    void changed();

    Rect m_screen;
    std::vector<std::weak_ptr<Window>> m_all;
    std::vector<std::weak_ptr<Window>> m_order; // on screen, front first
    std::vector<std::weak_ptr<SimOverlayPanel>> m_overlays;
    std::function<void()> m_lastWindowClosed;
    std::vector<std::shared_ptr<std::function<void()>>> m_changeHandlers;
};

} // namespace veln::sim
