// The ghost's surface: a borderless, transparent panel that floats above every application (status
// window level), never takes focus or mouse clicks, follows the user to the active Space and stays
// out of window cycling. It shows one line of text in the system font followed by an icon, either
// inline (grey text continuing the user's line) or as a pill (a rounded, bordered badge). The
// caller lays it out; the panel draws what it is given. Made by the window system; main thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/Image.h"

#include <string>

namespace veln {

enum class OverlayLook {
    // Text in the fixed ghost grey (sRGB 0.55, 0.55, 0.56) on a clear background.
    inlineText,
    // Text in the secondary label colour on the window background at alpha 0.97, with a 1-point
    // border in the separator colour.
    pill,
};

// How the panel gets to its new frame.
enum class OverlayTransition {
    // Not on screen before: placed at once at alpha 0, then faded to 1 over 0.14 s, ease-out.
    fadeIn,
    // Moved at once.
    jump,
    // Moved over 0.1 s, ease-out.
    slide,
};

struct OverlayLayout {
    std::string text;
    double fontSize = 13;
    OverlayLook look = OverlayLook::inlineText;
    // In the panel's own coordinates (origin at its bottom left).
    Rect labelFrame;
    Rect iconFrame;
    double iconCornerRadius = 0;
    // The panel's own corner radius (the pill's); 0 inline.
    double cornerRadius = 0;

    bool operator==(const OverlayLayout&) const = default;
};

class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    // The icon drawn after the text; set once when the panel is made.
    virtual void setIcon(const Image& icon) = 0;
    // Shows `layout` at `frame` (screen coordinates, bottom-left origin) and orders the panel
    // front without activating anything.
    virtual void present(const OverlayLayout& layout, Rect frame, OverlayTransition transition) = 0;
    // Takes the panel off screen and sets its alpha back to 1.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Where the panel is (or was last put); empty before the first present.
    virtual Rect frame() const = 0;
};

} // namespace veln
