// Why an awaited call on an actor delivered no value: its job was dropped before it answered
// (the actor went away or discarded its queue), or the caller cancelled it.
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class CallError { withdrawn, cancelled };

std::string_view toString(CallError error);
std::optional<CallError> callErrorFromString(std::string_view name);
std::string_view description(CallError error);

} // namespace veln
