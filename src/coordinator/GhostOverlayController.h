// What the ghost shows and where: owns the one ghost panel, remembers the painted suggestion, the
// field and the text before the caret it was painted for (acceptance checks them), and reports
// every change of visibility (the coordinator hands it to the event tap). Owned by the
// coordinator; main thread.
#pragma once

#include "coordinator/GhostPanel.h"
#include "platform/AXValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln {

class GhostOverlayController {
public:
    // On the installed platform's overlay panel.
    GhostOverlayController();
    explicit GhostOverlayController(std::unique_ptr<GhostPanel> panel);
    GhostOverlayController(const GhostOverlayController&) = delete;
    GhostOverlayController& operator=(const GhostOverlayController&) = delete;

    // The text shown; empty exactly while nothing is shown.
    const std::string& currentSuggestion() const { return m_currentSuggestion; }
    // Null when nothing is painted.
    const AXElement& paintedElement() const { return m_paintedElement; }
    const std::string& paintedLeftText() const { return m_paintedLeftText; }
    bool paintedAsPill() const { return m_paintedAsPill; }

    // Told true after each successful paint and false at each hide.
    std::function<void(bool visible)> onVisibilityChanged;

    // Shows `text` through the panel. On success the painted state is recorded and visibility true
    // reported; when the panel had no room the overlay is hidden. Answers whether it is shown.
    bool show(const std::string& text, Rect anchor, double fontSize, std::optional<double> clampToMaxX, bool pill,
              const AXElement& element, const std::string& leftText);
    // Clears the painted state, takes the panel off screen and reports visibility false; the same
    // when nothing is shown.
    void hide();

    GhostPanel& panel() { return *m_panel; }

private:
    std::unique_ptr<GhostPanel> m_panel;
    std::string m_currentSuggestion;
    AXElement m_paintedElement;
    std::string m_paintedLeftText;
    bool m_paintedAsPill = false;
};

} // namespace veln
