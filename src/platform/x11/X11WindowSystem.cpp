#include "platform/x11/X11WindowSystem.h"

#include "platform/WindowSystem.h"
#include "platform/x11/X11OverlayPanel.h"

namespace veln::x11 {

namespace {

class X11WindowSystem final : public WindowSystem {
public:
    X11WindowSystem(std::shared_ptr<WindowSystem> windows, std::function<void(bool)> overlayShown)
        : m_windows(std::move(windows)), m_overlayShown(std::move(overlayShown))
    {
    }

    std::shared_ptr<veln::Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) override
    {
        return m_windows->makeWindow(std::move(content), styles);
    }
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override
    {
        if (auto panel = X11OverlayPanel::open()) {
            if (m_overlayShown)
                panel->setVisibilityHandler(m_overlayShown);
            return panel;
        }
        return m_windows->makeOverlayPanel();
    }
    std::vector<std::shared_ptr<veln::Window>> visibleWindows() const override { return m_windows->visibleWindows(); }
    Rect screenFrame() const override { return m_windows->screenFrame(); }
    void setLastWindowClosedHandler(std::function<void()> handler) override
    {
        m_windows->setLastWindowClosedHandler(std::move(handler));
    }

private:
    std::shared_ptr<WindowSystem> m_windows;
    std::function<void(bool)> m_overlayShown;
};

} // namespace

std::shared_ptr<WindowSystem> makeX11WindowSystem(std::shared_ptr<WindowSystem> windows,
                                                  std::function<void(bool)> overlayShown)
{
    return std::make_shared<X11WindowSystem>(std::move(windows), std::move(overlayShown));
}

} // namespace veln::x11
