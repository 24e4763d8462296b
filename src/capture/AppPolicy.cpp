#include "capture/AppPolicy.h"

#include "capture/SensitiveContent.h"
#include "platform/Accessibility.h"

namespace veln::AppPolicy {

bool completionsEnabled(ActivityKind kind, std::string_view bundleID, FieldSecurity field)
{
    if (field == FieldSecurity::secure)
        return false;
    if (kind == ActivityKind::codeEditor || kind == ActivityKind::terminal)
        return false;
    return !SensitiveContent::isSensitiveApp(bundleID);
}

ActivityKind fieldKind(ActivityKind appKind, const std::optional<std::string>& subrole)
{
    return subrole == kTerminalSubrole ? ActivityKind::terminal : appKind;
}

std::optional<std::string> subrole(Accessibility& accessibility, const AXElement& element)
{
    if (!element)
        return std::nullopt;
    const AXResult result = accessibility.copyAttribute(element, "AXSubrole");
    if (!result.ok())
        return std::nullopt;
    return result.value.asString();
}

} // namespace veln::AppPolicy
