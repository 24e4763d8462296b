// One element of the accessibility bus as the platform's element reference: it holds a reference
// to libatspi's proxy of the element, or stands for the system-wide element, or for a process that
// has no application on the bus. AtspiAccessibility makes one per proxy, so equal elements are
// equal pointers. Made, used and dropped on main.
#pragma once

#include "platform/AXValue.h"
#include "platform/x11/AtspiRoles.h"

#include <atspi/atspi.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace veln::x11 {

struct RichTextReading;

class AtspiElement final : public AXElementObject {
public:
    enum class Kind { systemWide, accessible, absentApplication };

    // Takes over one reference to `object`.
    explicit AtspiElement(AtspiAccessible* object) : m_kind(Kind::accessible), m_object(object) {}
    AtspiElement(Kind kind, std::int32_t pid) : m_kind(kind), m_pid(pid) {}
    ~AtspiElement() override
    {
        if (m_object)
            g_object_unref(m_object);
    }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    Kind kind() const { return m_kind; }
    AtspiAccessible* object() const { return m_object; }
    // The process of an absent application.
    std::int32_t absentPid() const { return m_pid; }

    // Seconds a call to this element may wait for its application; unset: the default.
    std::optional<double> messagingTimeout;

    // The role and subrole it reads as: they stay for the element's life, unless its toolkit
    // announces a new role (an entry that starts or stops hiding its text), which drops them.
    std::optional<AXRoles> roles;
    std::optional<AtspiRole> busRole;
    // The process of its application, which an element never changes.
    std::optional<std::int32_t> process;
    // Its screen rectangle from the last call, for the one read that pairs with it in the same task
    // of the main loop: position and size asked one after the other cost one call to the application.
    std::optional<Rect> extents;
    std::uint64_t extentsTask = 0;
    // Its text from the last call, for the one read that pairs with it in the same task: the value
    // and the caret read after it, or the caret and the bounds at it, cost one reading of the text.
    enum class TextPairing { caretAfterValue, boundsAfterCaret };
    std::optional<std::string> text;
    TextPairing textPairing = TextPairing::caretAfterValue;
    std::uint64_t textTask = 0;
    // Its text with the objects it embeds read in (a rich editor's paragraphs), for every read of
    // the same task: the value, the caret and the bounds at it share one reading of the editor.
    std::shared_ptr<const RichTextReading> rich;
    std::uint64_t richTask = 0;
    // Laid out as a block, as an object embedded in another's text (unset until asked).
    std::optional<bool> block;
    // Its top-level window and its nearest window ancestor, as of the facility's count of window
    // changes (0: never looked for): asked of the application once, again after a window was
    // activated, deactivated or destroyed.
    std::weak_ptr<AtspiElement> toplevel; // held by the facility's list of recent top-level windows
    std::uint64_t toplevelLayout = 0;
    std::shared_ptr<AtspiElement> window; // null when it has none
    std::uint64_t windowLayout = 0;
    // Its nearest root pane ancestor, found with its top-level window (null when it has none).
    std::shared_ptr<AtspiElement> rootPane;
    // For a root pane: what moves the answers below it to where they are shown, as found in the
    // task of the main loop it names (0: never asked).
    Point paneShift;
    std::uint64_t paneShiftTask = 0;
    // For a root pane: the element that holds it (null for none), as of the count of window changes.
    std::shared_ptr<AtspiElement> paneContainer;
    std::uint64_t paneContainerLayout = 0;

private:
    Kind m_kind;
    AtspiAccessible* m_object = nullptr;
    std::int32_t m_pid = 0;
};

} // namespace veln::x11
