#include "platform/wayland/WaylandFacilities.h"

namespace veln::wayland {

WaylandFacilities planFacilities(const SessionOffers& offers)
{
    WaylandFacilities plan;
    if (!offers.inputMethodBus)
        plan.missing = "no IBus daemon answers";
    if (!offers.accessibilityBus)
        plan.missing += std::string(plan.missing.empty() ? "" : "; ") + "no accessibility bus answers";
    plan.usable = plan.missing.empty();
    if (!plan.usable)
        return plan;
    plan.accessibility = true;
    plan.inputMethod = true;
    plan.x11Clipboard = offers.x11Display;
    return plan;
}

} // namespace veln::wayland
