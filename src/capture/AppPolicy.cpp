#include "capture/AppPolicy.h"

#include "capture/SensitiveContent.h"

namespace veln::AppPolicy {

bool completionsEnabled(ActivityKind kind, std::string_view bundleID, FieldSecurity field)
{
    if (field == FieldSecurity::secure)
        return false;
    if (kind == ActivityKind::codeEditor || kind == ActivityKind::terminal)
        return false;
    return !SensitiveContent::isSensitiveApp(bundleID);
}

} // namespace veln::AppPolicy
