// The first-run walk-through: five steps from the welcome to the telemetry opt-in, a footer with
// Back, step dots and the primary button, and a once-a-second permission poll. It hands the opt-in
// answer to its host through onFinish and stores nothing itself; its step and switch are view state
// of the hosting window. Where the applications Veln serves are a session's own (not the simulated
// desktop's), it says where to type and where the status item is, and without a sharing service
// the opt-in is off and cannot be turned on. Built by the app shell; main thread.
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

    // `sharingServiceSet`: the maker's service has an address, so that sharing could reach it.
    explicit OnboardingView(std::function<void(bool shareTelemetry)> onFinish, bool sharingServiceSet = true);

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
    static constexpr const char* keyboardDetail = "Lets Tab and the arrow keys reach Veln to accept a suggestion.";
    // Where the keys come only through the input source (a Wayland session): the keyboard row while
    // "Veln" is not the input source, and the note while a row is off.
    static constexpr const char* keyboardDetailInputSource =
        "Choose \"Veln\" as your input source so that Tab and the arrow keys reach Veln.";
    static constexpr const char* permissionsNoteInputSource =
        "Veln switches accessibility on itself. Keys reach it only where \"Veln\" is your input source: add it "
        "among your input sources, then switch to it.";

    // The ways to use it, where the simulated desktop is the one Veln serves, and where a session's
    // applications are: a browser's page is read as any other field, once the browser puts it on the
    // accessibility bus (Chromium only when started with --force-renderer-accessibility).
    static constexpr const char* howItWorksSubtitle = "Start typing anywhere. When a grey suggestion shows up:";
    // A Wayland compositor draws the preedit in the text's own colour, underlined.
    static constexpr const char* howItWorksSubtitleInputSource =
        "Start typing where \"Veln\" is the input source. When a suggestion shows up:";
    static constexpr const char* howItWorksNote =
        "It stays out of password, banking and code fields on purpose. In browsers the suggestion shows in a small "
        "box next to the field instead of inline.";
    static constexpr const char* howItWorksNoteSession =
        "It stays out of password, banking and code fields on purpose. In browsers it shows at the cursor too, "
        "once the browser shares its pages' text.";

    // The last step: where to type and where the settings are. On the simulated desktop its Notes and
    // its menu bar; on a session's desktop any application but the page (whose Notes Veln does not
    // read there), and the session's tray or, without one, the page's menu bar.
    static constexpr const char* finishSubtitle =
        "Open Notes and type a sentence to see it. Settings live in the menu-bar icon.";
    static constexpr const char* finishTypeAnywhere = "Type a sentence in any app outside this page to see it.";
    static constexpr const char* finishChooseInputSource =
        "Choose \"Veln\" as your input source, then type in any app outside this page.";
    static constexpr const char* finishSettingsInTray = "Settings live in Veln's icon in the tray.";
    static constexpr const char* finishSettingsInPage = "Settings live in the menu-bar icon of this page.";
    // The opt-in's caption, and without a sharing service (the switch is then off and inert).
    static constexpr const char* telemetryTitle = "Help improve Veln (optional)";
    static constexpr const char* telemetryCaption =
        "Sends anonymous data about how well predictions do, never your passwords or full documents. Off by "
        "default; change it any time in Settings.";
    static constexpr const char* telemetryCaptionWithoutService =
        "Would send anonymous data about how well predictions do. No sharing service is set up on this computer, "
        "so nothing leaves it.";
    // The last step's subtitle for the desktop this process runs on.
    static std::string finishText();

    // The title block of steps 1 to 4.
    static Element stepTitle(const std::string& title, const std::string& subtitle);
    // A permission on a soft card: its state, title and detail, and, until it is granted, "Grant"
    // (runs `request`) and "Settings" (opens `settingsLink` in System Settings). Without a link
    // (nothing is granted by name here) its one button, "Try again", runs `request`; without a
    // request (only the user can turn it on) there is no button, and the detail says what to do.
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
    bool m_sharingServiceSet = true;
};

} // namespace veln::ui
