// The Beta & Feedback pane of the control panel: the free-beta greeting with the support window,
// the consent to share anonymous outcomes and the deletion of what was shared, the known rough
// edges, and a report sent to the maker's tracker. Its texts and chosen kind are the panel's view
// state (they survive switching panes and die with the window); the services come from the shell.
// Main thread.
#pragma once

#include "state/FeedbackKind.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"
#include "ui/panel/FeedbackServices.h"

#include <array>
#include <string>
#include <vector>

namespace veln::ui {

class BetaPane {
public:
    // The panel's view state this pane reads and writes.
    struct State {
        Binding<std::string> feedbackText;
        Binding<FeedbackKind> feedbackKind;
        Binding<std::string> bugStatus;
        Binding<std::string> telemetryStatus;
    };

    static constexpr const char* deleting = "Deleting…";
    static constexpr const char* deleted = "Deleted everything linked to this device.";
    static constexpr const char* deleteFailed = "Couldn't reach the server, try again later.";
    static constexpr const char* sending = "Sending…";
    static constexpr const char* sent = "Sent, thank you!";
    static constexpr const char* sendFailed = "Couldn't reach the server. Try again in a moment.";
    static const std::array<const char*, 4> limitations;

    // With and without a service address: the support row's fine print, the sharing switch's, and
    // the feedback card's introduction. Without one the three buttons are off: nothing they could
    // do would ever reach the service.
    static constexpr const char* supportNote =
        "If it saves you time, you can chip in towards development. Paid right here, you never leave the app.";
    static constexpr const char* supportNoteWithoutService =
        "If it saves you time, you can chip in towards development. No support page is set up on this computer.";
    static constexpr const char* sharingNote =
        "Shares anonymous suggestions and whether you kept them, so we can make Veln better. Never your passwords or "
        "whole documents. Off unless you turn it on, and you can delete what you've shared anytime below.";
    static constexpr const char* sharingNoteWithoutService =
        "Would share anonymous suggestions and whether you kept them, so we can make Veln better. No sharing service "
        "is set up on this computer, so nothing leaves it.";
    static constexpr const char* feedbackIntro =
        "Hit a bug, or had a prediction that was great or way off? Tell us. It goes straight to our tracker, no "
        "account needed.";
    static constexpr const char* feedbackIntroWithoutService =
        "Hit a bug, or had a prediction that was great or way off? No feedback service is set up on this computer, "
        "so reports can't be sent from here.";

    // The three cards, top to bottom; observes what it shows in `ctx`.
    static std::vector<Element> content(ViewContext& ctx, const State& state, const FeedbackServices& services);

    static Element betaSection(const State& state, const FeedbackServices& services);
    static Element limitationsSection();
    static Element limitation(const std::string& text);
    static Element feedbackSection(const State& state, const FeedbackServices& services);

    // The two actions, as the buttons run them.
    static void deleteSharedData(const State& state, const FeedbackServices& services);
    static void send(const State& state, const FeedbackServices& services);
    // Whether the text holds anything but white space and line breaks.
    static bool canSend(const std::string& text);
};

} // namespace veln::ui
