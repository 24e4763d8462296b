#include "state/SystemAccess.h"

#include "platform/Platform.h"
#include "platform/SystemInfo.h"

namespace veln::SystemAccess {

bool grantedByName()
{
    const auto& info = Platform::current().systemInfo;
    return !info || info->grantsAccessByName();
}

Screen screen()
{
    if (grantedByName())
        return Screen::byName;
    // Only a desktop that can capture its screen has the facility at all.
    return Platform::current().screenCapture ? Screen::readable : Screen::closed;
}

std::string_view keyboardName()
{
    return grantedByName() ? keyboardByName : keyboard;
}

bool keysThroughInputSource()
{
    const auto& info = Platform::current().systemInfo;
    return info && info->desktop() == DesktopChoice::Desktop::wayland;
}

} // namespace veln::SystemAccess
