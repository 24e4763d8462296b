// The running applications, the frontmost one, activation and the workspace notifications
// (application activated, active Space changed), which arrive on the main loop. Main thread.
#pragma once

#include "base/Published.h"
#include "platform/Application.h"

#include <cstdint>
#include <filesystem>
#include <functional>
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
};

} // namespace veln
