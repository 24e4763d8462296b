// What one key-down means to the system, decided on the event-tap thread. Plain value.
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class InputAction { acceptFull, acceptWord, dismiss, typing, forcePredict };

std::string_view toString(InputAction action);
std::optional<InputAction> inputActionFromString(std::string_view name);

} // namespace veln
