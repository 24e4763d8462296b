#include "state/LoginItem.h"

#include "base/DebugLog.h"
#include "platform/Platform.h"
#include "platform/SystemLog.h"

#include <string>

namespace veln::LoginItem {

void setEnabled(bool enabled)
{
    auto platform = Platform::installed();
    if (!platform || !platform->loginItems) {
        tarnoLog(LogLevel::error, "Tarno: login item toggle failed: no login items on this platform",
                 LogPrivacy::publicText);
        return;
    }
    setEnabled(*platform->loginItems, enabled);
}

void setEnabled(LoginItems& items, bool enabled)
{
    auto failure = enabled ? items.registerApp() : items.unregisterApp();
    if (!failure)
        return;
    // Straight to the system log, not through logLine(): this is not a typing diagnostic.
    tarnoLog(LogLevel::error, "Tarno: login item toggle failed: " + failure->text(), LogPrivacy::publicText);
}

} // namespace veln::LoginItem
