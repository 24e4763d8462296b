// The first-run walk-through: five steps from the welcome to the telemetry opt-in, a footer with
// Back, step dots and the primary button, and a once-a-second permission poll. It hands the opt-in
// answer to its host through onFinish and stores nothing itself; its step and switch are view state
// of the hosting window. Built by the app shell; main thread.
#pragma once

#include "base/Clock.h"
#include "platform/Geometry.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"
#include "ui/kit/WindowHost.h"

#include <functional>
#include <memory>
#include <string>

namespace veln::ui {

class OnboardingView {
public:
    enum Step { welcome = 0, permissions = 1, howItWorks = 2, context = 3, finish = 4 };
    static constexpr int last = finish;
    static constexpr Size size{460, 540};
    static constexpr Millis refreshInterval{1000};

    explicit OnboardingView(std::function<void(bool shareTelemetry)> onFinish);

    // A window host showing a new walk-through at step 0 with the opt-in off.
    std::shared_ptr<WindowHost> host() const;
    Element body(ViewContext& ctx) const;

    static constexpr const char* accessibilitySettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
    static constexpr const char* inputMonitoringSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";
    static constexpr const char* screenRecordingSettingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

    // The permissions step where the system grants each access by name, and where it grants none
    // (Linux): its title and the note under the rows while one is off.
    static constexpr const char* permissionsTitle = "Two permissions";
    static constexpr const char* permissionsTitleUngranted = "Text and keys";
    static constexpr const char* permissionsNote =
        "After you switch one on in System Settings, come back here — it updates on its own. The system may "
        "ask you to quit and reopen Veln once.";
    static constexpr const char* permissionsNoteUngranted =
        "Nothing needs granting here: Veln switches these on itself when it starts. If one stays off, quit "
        "and reopen Veln once.";
    static constexpr const char* accessibilityDetail = "Lets Veln read the text field you're typing in.";
    static constexpr const char* accessibilityDetailUngranted = "Veln turns it on to read the field you're typing in.";

    // The title block of steps 1 to 4.
    static Element stepTitle(const std::string& title, const std::string& subtitle);
    // A permission on a soft card: its state, title and detail, and, until it is granted, "Grant"
    // (runs `request`) and "Settings" (opens `settingsLink` in System Settings). Without a link
    // (nothing is granted by name here) its one button, "Try again", runs `request`.
    static Element permissionRow(const std::string& title, const std::string& detail, bool granted,
                                 std::function<void()> request, const std::string& settingsLink);
    // A key cap and what the key does.
    static Element keyRow(const std::string& key, const std::string& description);
    // Opens a System Settings link; a link that is not a URL opens nothing.
    static void openSettingsLink(const std::string& link);

private:
    Element stepContent(int step, Binding<bool> shareTelemetry) const;
    static Element permissionsStep();
    static Element howItWorksStep();
    static Element contextStep();
    Element footer(Binding<int> step, Binding<bool> shareTelemetry) const;

    std::function<void(bool)> m_onFinish;
};

} // namespace veln::ui
