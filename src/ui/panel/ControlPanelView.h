// The control panel, the application's main window content: a sidebar of six panes with the master
// switch, and a scrolling column of the selected pane's cards over a tinted background. Its view
// state (the selected pane and the panes' texts) lives in the hosting window and dies with it; the
// settings and status it shows live in the shared stores. Built by the app shell; main thread.
#pragma once

#include "base/Clock.h"
#include "platform/Geometry.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"
#include "ui/kit/WindowHost.h"
#include "ui/panel/FeedbackServices.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln::ui {

class ControlPanelView {
public:
    enum class Pane { home, models, context, general, beta, tryIt };
    static constexpr std::array<Pane, 6> allPanes{Pane::home, Pane::models, Pane::context,
                                                  Pane::general, Pane::beta, Pane::tryIt};
    static constexpr Size size{640, 640};
    static constexpr Millis refreshInterval{1500};

    // The sidebar title, which is also the pane's identity ("Veln", "Models", …).
    static std::string_view title(Pane pane);
    // The system symbol of the pane's sidebar row.
    static std::string_view symbol(Pane pane);
    // The stable slot of a pane's row and content in the window's tree ("home", "tryIt").
    static std::string_view key(Pane pane);
    static std::optional<Pane> paneNamed(std::string_view title);

    // A new panel in its own window host, starting on the Home pane with empty texts; `feedback`
    // is how its Beta & Feedback pane reaches the shell.
    static std::shared_ptr<WindowHost> make(FeedbackServices feedback = {});
    // The whole panel, built in the hosting window's root context.
    static Element body(ViewContext& ctx, const FeedbackServices& feedback = {});
    // The one card frame of every pane: the title in capitals above the content, padded, as wide
    // as the column, on a rounded material with a hairline border and a soft shadow.
    static Element card(std::optional<std::string> title, Element content);

    // Re-reads both permission flags (the panel does this on appearing and on every tick).
    static void refreshPermissions();
};

} // namespace veln::ui
