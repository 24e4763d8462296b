#include "base/CallError.h"

namespace veln {

std::string_view toString(CallError error)
{
    switch (error) {
    case CallError::withdrawn: return "withdrawn";
    case CallError::cancelled: return "cancelled";
    }
    return "withdrawn";
}

std::optional<CallError> callErrorFromString(std::string_view name)
{
    for (CallError e : {CallError::withdrawn, CallError::cancelled}) {
        if (toString(e) == name)
            return e;
    }
    return std::nullopt;
}

std::string_view description(CallError error)
{
    switch (error) {
    case CallError::withdrawn: return "The request was withdrawn before it finished.";
    case CallError::cancelled: return "The request was cancelled.";
    }
    return "The request was withdrawn before it finished.";
}

} // namespace veln
