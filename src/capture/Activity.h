// What the user is doing: the frontmost application's kind, its name and the phrase that goes into
// the prompt ("writing an email in Mail"). A plain value made by ActivityContext::describe; any thread.
#pragma once

#include "capture/ActivityKind.h"

#include <string>

namespace veln {

struct Activity {
    ActivityKind kind = ActivityKind::other;
    std::string appName;
    std::string description;

    bool operator==(const Activity&) const = default;
};

} // namespace veln
