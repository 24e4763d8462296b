#include "platform/sim/SimWindowSystem.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/SimHostedTextField.h"
#include "platform/sim/SimOverlayPanel.h"

#include <algorithm>

namespace veln::sim {

class SimWindowSystem::SimWindow final : public Window {
public:
    SimWindow(std::weak_ptr<SimWindowSystem> desktop, std::shared_ptr<View> content,
              WindowStyleMask styles, Rect frame)
        : Window(std::move(content), styles, frame)
        , m_desktop(std::move(desktop))
    {
    }

    void center() override
    {
        auto desktop = m_desktop.lock();
        if (!desktop)
            return;
        const Rect screen = desktop->screenFrame();
        const Size size = frame().size;
        setFrameOrigin({screen.origin.x + (screen.size.width - size.width) / 2,
                        screen.origin.y + (screen.size.height - size.height) / 2});
    }

    void makeKeyAndOrderFront() override
    {
        m_visible = true;
        m_key = true;
        if (auto desktop = m_desktop.lock())
            desktop->bringToFront(this);
    }

    void resignKey() { m_key = false; }

protected:
    void didClose() override
    {
        if (auto desktop = m_desktop.lock())
            desktop->removeFromScreen(this);
    }

private:
    std::weak_ptr<SimWindowSystem> m_desktop;
};

SimWindowSystem::SimWindowSystem(Rect screen)
    : m_screen(screen)
{
}

void SimWindowSystem::attachDesktop(std::weak_ptr<Desktop> desktop, OwnApplication own)
{
    m_desktop = std::move(desktop);
    m_own = std::move(own);
}

std::shared_ptr<HostedTextField> SimWindowSystem::makeTextField(const View& content, std::string_view text, double fontSize)
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return nullptr;
    // The program shows up on the desktop once it has something there to read.
    if (!m_ownPid)
        m_ownPid = desktop->launchApp(m_own.bundleID, m_own.name);
    auto field = std::make_shared<SimHostedTextField>(desktop, weak_from_this(), content,
                                                      "field" + std::to_string(m_nextField++), *m_ownPid, text,
                                                      fontSize);
    std::erase_if(m_fields, [](const auto& weak) { return weak.expired(); });
    m_fields.push_back(field);
    return field;
}

std::shared_ptr<HostedTextField> SimWindowSystem::textField(std::string_view id) const
{
    for (const auto& weak : m_fields) {
        if (auto field = weak.lock(); field && field->id() == id)
            return field;
    }
    return nullptr;
}

std::vector<std::shared_ptr<SimHostedTextField>> SimWindowSystem::textFields() const
{
    std::vector<std::shared_ptr<SimHostedTextField>> result;
    for (const auto& weak : m_fields) {
        if (auto field = weak.lock())
            result.push_back(field);
    }
    return result;
}

std::shared_ptr<Window> SimWindowSystem::makeWindow(std::shared_ptr<View> content, WindowStyleMask styles)
{
    Size size = content ? content->fittingSize() : Size{};
    // As the system keeps a new window on its screen: below the menu bar with its title bar, and a
    // window that can be resized made as small as it must be to fit (never below its minimum).
    if (content && styles.has(WindowStyle::resizable)) {
        const bool titleBarAbove = styles.has(WindowStyle::titled) && !styles.has(WindowStyle::fullSizeContentView);
        const Size room{m_screen.size.width,
                        m_screen.size.height - menuBarHeight - (titleBarAbove ? titleBarHeight : 0)};
        const Size least = content->minimumSize();
        size.width = std::max(std::min(size.width, room.width), least.width);
        size.height = std::max(std::min(size.height, room.height), least.height);
    }
    auto window = std::make_shared<SimWindow>(weak_from_this(), std::move(content), styles,
                                              Rect{{0, m_screen.size.height - size.height}, size});
    std::erase_if(m_all, [](const auto& weak) { return weak.expired(); });
    m_all.push_back(window);
    return window;
}

std::shared_ptr<OverlayPanel> SimWindowSystem::makeOverlayPanel()
{
    std::weak_ptr<SimWindowSystem> system = weak_from_this();
    auto panel = std::make_shared<SimOverlayPanel>([system] {
        if (auto self = system.lock())
            self->changed();
    });
    std::erase_if(m_overlays, [](const auto& weak) { return weak.expired(); });
    m_overlays.push_back(panel);
    return panel;
}

std::vector<std::shared_ptr<SimOverlayPanel>> SimWindowSystem::overlayPanels() const
{
    std::vector<std::shared_ptr<SimOverlayPanel>> result;
    for (const auto& weak : m_overlays) {
        if (auto panel = weak.lock())
            result.push_back(panel);
    }
    return result;
}

std::vector<std::shared_ptr<Window>> SimWindowSystem::allWindows() const
{
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& weak : m_all) {
        if (auto window = weak.lock())
            result.push_back(window);
    }
    return result;
}

std::vector<std::shared_ptr<Window>> SimWindowSystem::visibleWindows() const
{
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& weak : m_order) {
        if (auto window = weak.lock(); window && window->isVisible())
            result.push_back(window);
    }
    return result;
}

std::shared_ptr<Window> SimWindowSystem::frontWindow() const
{
    auto visible = visibleWindows();
    return visible.empty() ? nullptr : visible.front();
}

void SimWindowSystem::setLastWindowClosedHandler(std::function<void()> handler)
{
    m_lastWindowClosed = std::move(handler);
}

void SimWindowSystem::bringToFront(Window* window)
{
    std::erase_if(m_order, [&](const auto& weak) {
        auto w = weak.lock();
        return !w || w.get() == window;
    });
    for (const auto& w : allWindows()) {
        if (w.get() == window) {
            m_order.insert(m_order.begin(), w);
        } else if (w->isKey()) {
            // Only one key window at a time.
            static_cast<SimWindow*>(w.get())->resignKey();
        }
    }
    changed();
}

void SimWindowSystem::removeFromScreen(Window* window)
{
    std::erase_if(m_order, [&](const auto& weak) {
        auto w = weak.lock();
        return !w || w.get() == window;
    });
    changed();
    if (visibleWindows().empty() && m_lastWindowClosed)
        m_lastWindowClosed();
}

void SimWindowSystem::changed()
{
    // Copy: a handler may unsubscribe.
    auto handlers = m_changeHandlers;
    for (const auto& handler : handlers)
        (*handler)();
}

Subscription SimWindowSystem::onChange(std::function<void()> handler)
{
    auto slot = std::make_shared<std::function<void()>>(std::move(handler));
    m_changeHandlers.push_back(slot);
    std::weak_ptr<SimWindowSystem> system = weak_from_this();
    std::weak_ptr<std::function<void()>> weakSlot = slot;
    return Subscription([system, weakSlot] {
        if (auto self = system.lock())
            std::erase_if(self->m_changeHandlers, [&](const auto& s) { return s == weakSlot.lock(); });
    });
}

} // namespace veln::sim
