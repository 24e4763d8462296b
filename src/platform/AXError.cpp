#include "platform/AXError.h"

#include <array>
#include <utility>

namespace veln {

namespace {
constexpr std::array<std::pair<AXError, std::string_view>, 16> kNames{{
    {AXError::success, "success"},
    {AXError::failure, "failure"},
    {AXError::illegalArgument, "illegalArgument"},
    {AXError::invalidUIElement, "invalidUIElement"},
    {AXError::invalidUIElementObserver, "invalidUIElementObserver"},
    {AXError::cannotComplete, "cannotComplete"},
    {AXError::attributeUnsupported, "attributeUnsupported"},
    {AXError::actionUnsupported, "actionUnsupported"},
    {AXError::notificationUnsupported, "notificationUnsupported"},
    {AXError::notImplemented, "notImplemented"},
    {AXError::notificationAlreadyRegistered, "notificationAlreadyRegistered"},
    {AXError::notificationNotRegistered, "notificationNotRegistered"},
    {AXError::apiDisabled, "apiDisabled"},
    {AXError::noValue, "noValue"},
    {AXError::parameterizedAttributeUnsupported, "parameterizedAttributeUnsupported"},
    {AXError::notEnoughPrecision, "notEnoughPrecision"},
}};
} // namespace

std::string_view toString(AXError e)
{
    for (const auto& [value, name] : kNames) {
        if (value == e)
            return name;
    }
    return "unknown";
}

std::optional<AXError> axErrorFromString(std::string_view name)
{
    for (const auto& [value, n] : kNames) {
        if (n == name)
            return value;
    }
    return std::nullopt;
}

} // namespace veln
