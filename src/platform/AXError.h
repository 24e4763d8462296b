// Result codes of accessibility calls, with the numbers the system uses (diagnostic lines print them).
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class AXError : int {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

inline int code(AXError e) { return static_cast<int>(e); }
std::string_view toString(AXError e);
std::optional<AXError> axErrorFromString(std::string_view name);

} // namespace veln
