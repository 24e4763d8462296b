// Screen capture on the simulated desktop: the window list as shareable content, and images drawn
// from the accessibility tree (window chrome, field and page text, labels) with a real font. The
// scene is built on the main thread and rendered on the capture's own worker thread; answers come
// back on the main loop. Tests switch the permission off and make the steps fail. Main thread.
#pragma once

#include "base/SerialExecutor.h"
#include "platform/ScreenCapture.h"
#include "platform/sim/Scene.h"

#include <memory>
#include <vector>

namespace veln::sim {

class Desktop;
class SimElement;

class SimScreenCapture final : public ScreenCapture {
public:
    enum class Kind { window, display };
    struct Request {
        Kind kind = Kind::window;
        std::uint32_t id = 0;
        CaptureConfiguration configuration;
    };

    explicit SimScreenCapture(std::weak_ptr<Desktop> desktop);

    void setAccessGranted(bool granted) { m_granted = granted; }
    void setContentFails(bool fails) { m_contentFails = fails; }
    void setWindowCaptureFails(bool fails) { m_windowCaptureFails = fails; }
    void setDisplayCaptureFails(bool fails) { m_displayCaptureFails = fails; }
    // Every capture asked for, in order.
    const std::vector<Request>& requests() const { return m_requests; }
    int contentRequests() const { return m_contentRequests; }
    int accessRequests() const { return m_accessRequests; }

    // The scenes the captures draw, for tests and the browser front end.
    std::optional<Scene> windowScene(std::uint32_t windowID) const;
    std::optional<Scene> displayScene(std::uint32_t displayID) const;

    bool preflightAccess() override { return m_granted; }
    bool requestAccess() override;
    std::uint32_t mainDisplayID() override { return 1; }
    void shareableContent(bool onScreenWindowsOnly, bool includeDesktopWindows, ContentHandler handler) override;
    void captureWindow(std::uint32_t windowID, CaptureConfiguration configuration, ImageHandler handler) override;
    void captureDisplay(std::uint32_t displayID, CaptureConfiguration configuration, ImageHandler handler) override;

private:
    void renderLater(std::optional<Scene> scene, CaptureConfiguration configuration, ImageHandler handler);

    std::weak_ptr<Desktop> m_desktop;
    bool m_granted = true;
    bool m_contentFails = false;
    bool m_windowCaptureFails = false;
    bool m_displayCaptureFails = false;
    int m_contentRequests = 0;
    int m_accessRequests = 0;
    std::vector<Request> m_requests;
    // Made on the first capture. Last: queued renders finish (and answer) before the members
    // above go away.
    std::unique_ptr<SerialExecutor> m_renderer;
};

} // namespace veln::sim
