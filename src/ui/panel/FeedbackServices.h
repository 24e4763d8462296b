// What the control panel's Beta & Feedback pane asks of the shell: the support window, the
// deletion of what this installation shared, and the sending of a report, and whether the maker's
// service they all reach has an address at all. The shell fills them when it makes a panel; a
// missing one is a service this build lacks (the pane then reports the failure it would get from
// an unreachable server). Completions come back on the main thread, exactly once. Plain value;
// main thread.
#pragma once

#include "state/FeedbackKind.h"

#include <functional>
#include <string>

namespace veln::ui {

struct FeedbackServices {
    using Completion = std::function<void(bool ok)>;

    std::function<void()> showSupport;
    std::function<void(Completion)> deleteSharedData;
    std::function<void(const std::string& text, FeedbackKind kind, Completion)> submitFeedback;
    // False when no service address is set: nothing can reach the service, so the pane says so
    // instead of offering what could never work.
    bool serviceAddressSet = true;
};

} // namespace veln::ui
