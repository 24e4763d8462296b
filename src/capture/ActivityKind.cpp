#include "capture/ActivityKind.h"

namespace veln {

std::string_view toString(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::codeEditor:
        return "codeEditor";
    case ActivityKind::browser:
        return "browser";
    case ActivityKind::mail:
        return "mail";
    case ActivityKind::chat:
        return "chat";
    case ActivityKind::notes:
        return "notes";
    case ActivityKind::document:
        return "document";
    case ActivityKind::terminal:
        return "terminal";
    case ActivityKind::design:
        return "design";
    case ActivityKind::spreadsheet:
        return "spreadsheet";
    case ActivityKind::other:
        return "other";
    }
    return "other";
}

std::optional<ActivityKind> activityKindFromString(std::string_view raw)
{
    for (ActivityKind kind : allActivityKinds) {
        if (toString(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace veln
