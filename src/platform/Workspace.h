// The running applications, the frontmost one, activation and the workspace notifications
// (application activated, active Space changed), which arrive on the main loop. Main thread.
#pragma once

#include "base/Published.h"
#include "platform/AXValue.h"
#include "platform/Application.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {

struct RunningApplication {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::string localizedName;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;

    bool operator==(const RunningApplication&) const = default;
};

// One window in front, followed from the moment it was asked for: the window of a process that
// was active then. It ends (once, never to start again) when another window becomes active, the
// current desktop changes, the window is unmapped or destroyed, its process exits, or the element
// it follows in that window goes (its application says so, or no longer knows it). Made and used
// on main; the end is told on main.
class FrontWindowWatch {
public:
    virtual ~FrontWindowWatch() = default;
    // Whether an event already said the window left the front (or it was not in front when asked).
    virtual bool ended() const = 0;
    // Asked afresh of the display (and of the followed element's application): the window is still
    // the active one on the current desktop, and the element is still there.
    virtual bool stillInFront() = 0;
    // Follows this element of the window from now on, instead of the one before (none at first).
    virtual void followElement(const AXElement& element) { (void)element; }
};

class Workspace {
public:
    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // In launch order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> application(std::int32_t pid) = 0;
    virtual bool activate(std::int32_t pid) = 0;
    virtual bool openURL(const std::string& url) = 0;
    // Shows the file selected in a file-manager window; false when the desktop has no file manager.
    virtual bool revealInFileViewer(const std::filesystem::path&) { return false; }

    [[nodiscard]] virtual Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) = 0;
    [[nodiscard]] virtual Subscription onActiveSpaceDidChange(std::function<void()> handler) = 0;

    // Follows the window of `pid` that is in front now; `ended` is called once, on main, when it
    // leaves the front. A watch that has ended at once when another process's window is in front.
    // Null where the desktop cannot tell which window is in front.
    virtual std::unique_ptr<FrontWindowWatch> watchFrontWindow(std::int32_t pid, std::function<void()> ended)
    {
        (void)pid;
        (void)ended;
        return nullptr;
    }
};

} // namespace veln
