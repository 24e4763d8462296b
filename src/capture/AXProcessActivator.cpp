#include "capture/AXProcessActivator.h"

#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/AXValue.h"
#include "platform/Accessibility.h"

#include <set>

namespace veln::AXProcessActivator {

namespace {
std::set<std::int32_t>& activated()
{
    static std::set<std::int32_t> ids;
    return ids;
}
} // namespace

void activateIfNeeded(std::int32_t pid)
{
    VELN_ASSERT_MAIN();
    if (!activated().insert(pid).second)
        return;
    Accessibility& ax = *Platform::current().accessibility;
    AXElement app = ax.application(pid);
    // Applications that do not know these attributes refuse them; that is fine.
    ax.setAttribute(app, "AXManualAccessibility", AXValue(true));
    ax.setAttribute(app, "AXEnhancedUserInterface", AXValue(true));
}

void resetForTesting()
{
    activated().clear();
}

} // namespace veln::AXProcessActivator
