// The content of the what's-new window: the running release's notes under the application icon,
// a scrolling list of its items and one "Start typing" button that hands control back to the
// window's host. Keeps no state of its own; built anew for each opening. Main thread.
#pragma once

#include "ui/kit/Element.h"
#include "ui/kit/WindowHost.h"
#include "ui/whatsnew/ReleaseNotes.h"

#include <functional>
#include <memory>

namespace veln {

class WhatsNewView {
public:
    static constexpr double width = 420;
    static constexpr double height = 480;

    WhatsNewView(ReleaseNotes notes, std::function<void()> onDismiss);

    ui::Element body() const;
    // A window host showing this view at its fixed size.
    std::shared_ptr<ui::WindowHost> host() const;

    const ReleaseNotes& notes() const { return m_notes; }

private:
    ReleaseNotes m_notes;
    std::function<void()> m_onDismiss;
};

} // namespace veln
