// A text field in one of this program's own windows as the desktop sees it: the desktop owns its
// text, selection and focus, reads it through Accessibility like any application's field, and
// sends it keys through the keyboard's event stream, so the event tap sees each key first. The
// window's view shows what the field holds. Made by the WindowSystem; it leaves the desktop when
// the last holder drops it. Main thread.
#pragma once

#include "base/Published.h"
#include "platform/AXValue.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veln {

class HostedTextField {
public:
    virtual ~HostedTextField() = default;

    // How the window's host names the field to the desktop ("field1"); unique while it lives.
    virtual const std::string& id() const = 0;
    virtual std::string text() const = 0;
    // The selection, in UTF-16 units; a caret has length 0.
    virtual AXRange selection() const = 0;
    virtual void select(AXRange range) = 0;
    // Where the field lies in its window's content (top-left origin, points).
    virtual Rect frameInContent() const = 0;
    virtual void setFrameInContent(Rect frame) = 0;

    // Brings the program to the front and gives the field the keyboard focus, as a click into it does.
    virtual void focus() = 0;
    virtual bool isFocused() const = 0;
    // Keys as the keyboard sends them (the field takes the focus first when it lacks it). They
    // arrive later, after the event tap had them.
    virtual void typeText(std::string_view text) = 0;
    virtual void pressKey(std::int64_t keyCode, std::uint64_t flags = 0) = 0;

    // Called on the main thread after the field's text or selection changed, by typing, by an
    // insertion of another program or by select().
    [[nodiscard]] virtual Subscription onChange(std::function<void()> handler) = 0;
};

} // namespace veln
