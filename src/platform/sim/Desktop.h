// The simulated desktop: running applications with accessibility trees, a frontmost application,
// focus, text fields that edit like real ones, web pages with text markers, a keyboard event stream
// with taps, the general pasteboard, screens and the window list. It backs every facility of
// sim::SimPlatform::make() and is the scriptable world that tests, scenarios and the demo drive.
// Main thread (the event stream's taps run on their own threads).
#pragma once

#include "platform/KeyEvent.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/sim/SimElement.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {
class Accessibility;
class FontMetrics;
}

namespace veln::sim {

class MemoryPasteboard;
class SimAccessibility;
class SimScreenCapture;
class SimEventSystem;

struct FieldOptions {
    std::string role = "AXTextField";
    std::string subrole;
    bool multiline = false;
    double fontSize = 13;
    // The caret goes to the end of the text unless given (UTF-16 offset).
    std::optional<std::int64_t> caret;
};

class Desktop final : public Workspace, public Screens, public std::enable_shared_from_this<Desktop> {
public:
    static std::shared_ptr<Desktop> create();
    ~Desktop() override;

    std::shared_ptr<Accessibility> accessibility() const;
    std::shared_ptr<SimAccessibility> simAccessibility() const { return m_accessibility; }
    std::shared_ptr<SimEventSystem> events() const { return m_events; }
    std::shared_ptr<MemoryPasteboard> pasteboard() const { return m_pasteboard; }
    std::shared_ptr<FontMetrics> fonts() const { return m_fonts; }
    std::shared_ptr<SimScreenCapture> screenCapture() const { return m_screenCapture; }

    // Applications. Pids are handed out from 501 unless given.
    std::int32_t launchApp(std::string bundleID, std::string name,
                           ActivationPolicy policy = ActivationPolicy::regular);
    void quitApp(std::int32_t pid);
    // Makes the application frontmost and sends the activation notification.
    void activateApp(std::int32_t pid);
    void switchSpace();
    std::shared_ptr<SimElement> appElement(std::int32_t pid) const;
    std::shared_ptr<SimElement> systemWideElement() const { return m_systemWide; }

    // Elements. A window also enters the window list (on screen, layer 0).
    std::shared_ptr<SimElement> addWindow(std::int32_t pid, std::string title, Rect quartzFrame);
    std::shared_ptr<SimElement> addElement(const std::shared_ptr<SimElement>& parent, std::string role,
                                           std::optional<Rect> quartzFrame = std::nullopt);
    std::shared_ptr<SimElement> addTextField(const std::shared_ptr<SimElement>& parent, Rect quartzFrame,
                                             std::string_view text = {}, FieldOptions options = {});
    // A web area showing `text`; `editable` adds a text area inside it that edits the page's text.
    std::shared_ptr<SimElement> addWebArea(const std::shared_ptr<SimElement>& parent, Rect quartzFrame,
                                           std::string url, std::string_view text);
    std::shared_ptr<SimElement> addWebField(const std::shared_ptr<SimElement>& webArea, Rect quartzFrame);
    void removeElement(const std::shared_ptr<SimElement>& element);

    // Gives keyboard focus to the element inside its application and tells that application's observers.
    void focus(const std::shared_ptr<SimElement>& element);
    // Sends an accessibility notification about the element to the observers of its process.
    void notify(const std::shared_ptr<SimElement>& element, const std::string& notification);
    // Called on the main thread after what a viewer of the desktop shows may have changed: a
    // field's text or caret, the focus, the frontmost application. Handlers must not change the
    // desktop.
    [[nodiscard]] Subscription onChange(std::function<void()> handler);

    // Text of a field (or of the page an element belongs to) and its caret (UTF-16 offset).
    std::string fieldText(const std::shared_ptr<SimElement>& element) const;
    std::int64_t caret(const std::shared_ptr<SimElement>& element) const;
    AXRange selection(const std::shared_ptr<SimElement>& element) const;
    void setFieldText(const std::shared_ptr<SimElement>& element, std::string_view text,
                      std::optional<std::int64_t> caret = std::nullopt);
    void select(const std::shared_ptr<SimElement>& element, AXRange range);
    // Replaces the selection of the element with the text and puts the caret after it.
    void insertText(const std::shared_ptr<SimElement>& element, std::u16string_view text);

    // Keyboard, through the event stream (and so through every tap). Each character is one key-down
    // and key-up pair with its US-layout key code; call waitForEvents() to let them arrive.
    void typeText(std::string_view text);
    void pressKey(std::int64_t keyCode, std::uint64_t flags = 0);
    // Runs the main loop until every posted event was delivered or swallowed; false on time-out.
    bool waitForEvents(Millis realTimeout = Millis(5000));

    // The window with that number in the window list, while it is open.
    std::shared_ptr<SimElement> windowElement(std::int64_t number) const;

    // Screens (bottom-left origin; the first one has its origin at 0,0) and window list tweaks.
    void setScreens(std::vector<Screen> screens) { m_screens = std::move(screens); }
    void setWindowList(std::optional<std::vector<WindowInfo>> windows);

    void setTrusted(bool trusted) { m_trusted = trusted; }
    bool trusted() const { return m_trusted; }

    // Workspace.
    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> application(std::int32_t pid) override;
    bool activate(std::int32_t pid) override;
    bool openURL(const std::string& url) override;
    Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) override;
    Subscription onActiveSpaceDidChange(std::function<void()> handler) override;
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    bool revealInFileViewer(const std::filesystem::path& file) override;
    const std::vector<std::filesystem::path>& revealedFiles() const { return m_revealedFiles; }

    // Screens.
    std::vector<Screen> screens() override { return m_screens; }
    std::optional<std::vector<WindowInfo>> onScreenWindows() override;

    // The focused element of the frontmost application.
    std::shared_ptr<SimElement> focusedElement() const;
    std::optional<std::int32_t> frontmostPid() const { return m_frontmost; }

private:
    struct App {
        RunningApplication info;
        std::shared_ptr<SimElement> element;
        std::vector<std::shared_ptr<SimElement>> windows;
    };
    struct WindowEntry {
        std::weak_ptr<SimElement> element;
        WindowInfo info;
    };
    template <typename... Args>
    struct Handlers {
        std::vector<std::shared_ptr<std::function<void(Args...)>>> list;
    };

    Desktop();
    void init();
    App* findApp(std::int32_t pid);
    const App* findApp(std::int32_t pid) const;
    void deliverKey(const KeyEvent& event);
    void changed();
    void postKey(std::int64_t keyCode, std::uint64_t flags, std::u16string unicode);
    std::shared_ptr<SimElement> makeChild(const std::shared_ptr<SimElement>& parent, ElementKind kind,
                                          std::string role, std::optional<Rect> frame);

    std::shared_ptr<SimAccessibility> m_accessibility;
    std::shared_ptr<SimEventSystem> m_events;
    std::shared_ptr<MemoryPasteboard> m_pasteboard;
    std::shared_ptr<FontMetrics> m_fonts;
    std::shared_ptr<SimScreenCapture> m_screenCapture;
    std::shared_ptr<SimElement> m_systemWide;
    std::vector<App> m_apps;
    std::optional<std::int32_t> m_frontmost;
    std::int32_t m_nextPid = 501;
    std::uint64_t m_nextDocument = 1;
    std::int64_t m_nextWindow = 100;
    std::vector<Screen> m_screens;
    std::vector<WindowEntry> m_windows;
    std::optional<std::optional<std::vector<WindowInfo>>> m_windowListOverride;
    std::vector<std::string> m_openedURLs;
    std::vector<std::filesystem::path> m_revealedFiles;
    bool m_trusted = true;
    Handlers<const RunningApplication&> m_activationHandlers;
    Handlers<> m_spaceHandlers;
    Handlers<> m_changeHandlers;
};

} // namespace veln::sim
