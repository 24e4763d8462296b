// The simulated desktop's windows: one screen, windows kept in front-to-back order, every window
// ever made remembered so tests can look at what opened. Main thread.
#pragma once

#include "platform/WindowSystem.h"

#include <cstdint>
#include <optional>
#include <string>

namespace veln::sim {

class Desktop;
class SimHostedTextField;
class SimOverlayPanel;

// Who this program is on the simulated desktop: the application its windows' fields belong to.
struct OwnApplication {
    std::string bundleID;
    std::string name;
};

class SimWindowSystem final : public WindowSystem, public std::enable_shared_from_this<SimWindowSystem> {
public:
    // Above the content of a titled window that does not draw under it.
    static constexpr double titleBarHeight = 28;
    // The menu bar across the top of the screen: a window whose frame reaches under it is shown
    // just below it.
    static constexpr double menuBarHeight = 25;

    explicit SimWindowSystem(Rect screen = Rect{{0, 0}, {1440, 900}});
    // The desktop that sees into this program's windows, and who the program is there. Without
    // one, no window offers a field to the desktop.
    void attachDesktop(std::weak_ptr<Desktop> desktop, OwnApplication own);

    std::shared_ptr<Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) override;
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override;
    std::vector<std::shared_ptr<Window>> visibleWindows() const override;
    Rect screenFrame() const override { return m_screen; }
    void setLastWindowClosedHandler(std::function<void()> handler) override;
    std::shared_ptr<HostedTextField> makeTextField(const View& content, std::string_view text, double fontSize) override;
    std::shared_ptr<HostedTextField> textField(std::string_view id) const override;
    // The living fields, oldest first.
    std::vector<std::shared_ptr<SimHostedTextField>> textFields() const;
    // The program's own application on the desktop, once a window offered it a field.
    std::optional<std::int32_t> ownPid() const { return m_ownPid; }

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
    std::weak_ptr<Desktop> m_desktop;
    OwnApplication m_own;
    std::optional<std::int32_t> m_ownPid;
    std::vector<std::weak_ptr<SimHostedTextField>> m_fields;
    int m_nextField = 1;
};

} // namespace veln::sim
