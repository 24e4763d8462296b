// Where a suggestion goes on screen: inline at the caret (read through the web text markers, the
// field's caret or its placement), else as a pill above the field; painted through the overlay.
// Also follows the window of the field being read, so that nothing is painted over a window that
// has left the front and the ghost goes when it leaves. Owned by the coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "capture/TypingContext.h"
#include "platform/AXValue.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln {

class FocusMonitor;
class FrontWindowWatch;
class GhostOverlayController;
struct Platform;

class GhostPainter {
public:
    GhostPainter(Platform& platform, GhostOverlayController& overlay, const FocusMonitor& monitor);
    ~GhostPainter();
    GhostPainter(const GhostPainter&) = delete;
    GhostPainter& operator=(const GhostPainter&) = delete;

    // Paints `text` for the reading of `element`, or hides the ghost where it may not show (the
    // rest of the line is not blank, the window left the front, no place was found). Callers learn
    // the outcome from the overlay's current suggestion. `freshWebRect` asks the web text markers
    // again instead of taking the caret the focus tracking saw last.
    void paint(const std::string& text, const TypingContext& context, const AXElement& element, bool freshWebRect);

    // Follows the window in front for the element of a reading (a new watch when it changed).
    void followFrontWindow(const AXElement& element);
    // False when the window of the latest reading is known not to be in front.
    bool fieldWindowInFront() const;
    // Asks the window in front afresh: true when the field's window is no longer there.
    bool fieldWindowLeftFront();

    // The window of the field left the front (another window, another desktop, gone).
    std::function<void()> onWindowLeft;

private:
    void paintInline(const std::string& text, const TypingContext& context, const AXElement& element, Rect caret);

    Platform& m_platform;
    GhostOverlayController& m_overlay;
    const FocusMonitor& m_monitor;
    std::unique_ptr<FrontWindowWatch> m_frontWatch;
    std::optional<std::int32_t> m_frontWatchPid;
    // Last: a watch that ends after the painter is gone reports nothing.
    AliveToken m_alive;
};

} // namespace veln
