// Screen capture: what can be captured (on-screen windows with their owners, and the displays),
// and images of one window or one whole display made directly at a requested pixel size. Access
// needs the user's screen-recording permission, which preflightAccess() reads without asking.
// Main thread; answers arrive later on the main loop, exactly once per call.
#pragma once

#include "platform/BitmapImage.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veln {

struct CaptureApplication {
    std::int32_t processID = 0;
    std::string bundleIdentifier;
    bool operator==(const CaptureApplication&) const = default;
};

struct CaptureWindow {
    std::uint32_t windowID = 0;
    // Points, top-left origin global coordinates.
    Rect frame;
    bool isOnScreen = true;
    std::optional<CaptureApplication> owningApplication;
    bool operator==(const CaptureWindow&) const = default;
};

struct CaptureDisplay {
    std::uint32_t displayID = 0;
    // Points.
    double width = 0;
    double height = 0;
    bool operator==(const CaptureDisplay&) const = default;
};

struct ShareableContent {
    std::vector<CaptureWindow> windows;
    std::vector<CaptureDisplay> displays;
};

struct CaptureConfiguration {
    // The image's size in pixels; the content is scaled to fill it.
    int width = 0;
    int height = 0;
    bool showsCursor = false;
};

class ScreenCapture {
public:
    using ContentHandler = std::function<void(std::optional<ShareableContent>)>;
    using ImageHandler = std::function<void(std::optional<BitmapImage>)>;

    virtual ~ScreenCapture() = default;

    // Whether the process may capture the screen; never asks the user.
    virtual bool preflightAccess() = 0;
    // Asks the user (the system shows its own prompt) and answers the state as it is now.
    virtual bool requestAccess() = 0;
    virtual std::uint32_t mainDisplayID() = 0;

    // Nothing when the content cannot be read (for instance without permission).
    virtual void shareableContent(bool onScreenWindowsOnly, bool includeDesktopWindows, ContentHandler handler) = 0;
    // That window alone, whatever lies above it. Nothing when it cannot be captured.
    virtual void captureWindow(std::uint32_t windowID, CaptureConfiguration configuration, ImageHandler handler) = 0;
    // The whole display with every window on it.
    virtual void captureDisplay(std::uint32_t displayID, CaptureConfiguration configuration, ImageHandler handler) = 0;
};

} // namespace veln
