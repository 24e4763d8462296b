// The Context & Privacy pane of the control panel: which sources may ground the predictions
// (activity, clipboard, screen, with the screen-recording permission the last one needs), the
// recent context snippets with "Clear", and the user's self-description. No state of its own; it
// reads the shared stores each time it is built. Main thread.
#pragma once

#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"

#include <vector>

namespace veln::ui {

class ContextPane {
public:
    static constexpr const char* screenRecordingSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
    static constexpr const char* profileExample =
        "e.g. \"I'm a product designer at a fintech startup. I write concise, friendly emails and Slack "
        "messages, prefer British English, and often discuss UX, roadmaps, and user research.\"";

    // The pane's two cards, top to bottom; observes what they show in `ctx`.
    static std::vector<Element> content(ViewContext& ctx);

    static Element contextSection();
    static Element profileSection();
    // Whether screen recording is allowed, asked anew on every build, with a link to the settings
    // while it is not.
    static Element screenRecordingRow();
    // The snippets, newest first, under a "Clear" button; nothing when there are none.
    static Element recentContext();
};

} // namespace veln::ui
