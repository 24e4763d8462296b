// The Home pane of the control panel: the header with the master switch, the words-saved banner,
// the two permissions the system needs, and whether the system's own inline predictions compete
// with the ghost text. No state of its own; it reads the shared stores each time it is built.
// Main thread.
#pragma once

#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veln::ui {

class HomePane {
public:
    static constexpr const char* accessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr const char* inputMonitoringSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

    // The pane's column, top to bottom; observes what it shows in `ctx`.
    static std::vector<Element> content(ViewContext& ctx);

    static Element header();
    static Element statsBanner();
    static Element statColumn(const std::string& label, std::int64_t value);
    static Element permissionsSection();
    // Until it is granted: "Grant" (runs `request`) and "Open Settings" (opens `settingsURL`);
    // without a URL (nothing is granted by name here) one "Try again" that runs `request`; without a
    // request (only the user can turn it on) none, the detail saying what to do.
    static Element permissionRow(const std::string& title, bool granted, const std::string& detail,
                                 std::function<void()> request, const std::string& settingsURL);
    // `windowOpen` answers false once the panel's window is gone: a "Turn Off" that finishes later
    // opens nothing.
    static Element systemTextSection(bool inlinePredictionEnabled, std::function<bool()> windowOpen = {});

    // "word saved today" for exactly one, "words saved today" otherwise.
    static std::string todayCaption(std::int64_t count);
    // A whole number as plain digits, without grouping.
    static std::string count(std::int64_t value);
};

} // namespace veln::ui
