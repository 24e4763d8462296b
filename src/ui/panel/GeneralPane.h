// The Apps & General pane of the control panel: a switch per running application (those that are
// always off for safety say so instead), the applications switched off that are not running, and
// the general settings: launch at login, the update channel and the show/hide shortcut. No state
// of its own: both lists are rebuilt from the running applications and the settings on every
// build. Main thread.
#pragma once

#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veln {
enum class ActivityKind;
}

namespace veln::ui {

class GeneralPane {
public:
    static constexpr std::string_view ownBundleID = "app.tarno.Tarno";
    // Under the update channel: this build is never updated by the program itself, so the caption
    // promises no checks and no new builds.
    static constexpr const char* updatesNote =
        "Veln does not update itself on this computer: new versions come from wherever you installed it.";

    // One row of the per-app list.
    struct DetectedApp {
        std::string id; // the bundle identifier
        std::string name;
        std::string kindLabel;
        // Always off for safety (code editors, terminals, password managers, banks): no switch.
        bool policyOff = false;
        bool operator==(const DetectedApp&) const = default;
    };

    // The pane's two cards, top to bottom; observes what they show in `ctx`.
    static std::vector<Element> content(ViewContext& ctx);

    // The regular running applications, one row per bundle identifier (the program itself left
    // out), ordered by name as people read names; equal names keep the system's order.
    static std::vector<DetectedApp> detectedApps();
    // The switched-off identifiers that have no row in `detected`, in plain string order.
    static std::vector<std::string> disabledNotRunning(const std::vector<DetectedApp>& detected);
    // On exactly while the identifier is not switched off; each write assigns the whole new set.
    static Binding<bool> appToggle(const std::string& bundleID);
    static std::string_view kindLabel(ActivityKind kind);

    static Element perAppSection();
    static Element generalSection();
};

} // namespace veln::ui
