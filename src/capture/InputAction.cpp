#include "capture/InputAction.h"

#include <array>
#include <utility>

namespace veln {

namespace {
constexpr std::array<std::pair<InputAction, std::string_view>, 5> kNames{{
    {InputAction::acceptFull, "acceptFull"},
    {InputAction::acceptWord, "acceptWord"},
    {InputAction::dismiss, "dismiss"},
    {InputAction::typing, "typing"},
    {InputAction::forcePredict, "forcePredict"},
}};
} // namespace

std::string_view toString(InputAction action)
{
    for (const auto& [a, name] : kNames) {
        if (a == action)
            return name;
    }
    return "typing";
}

std::optional<InputAction> inputActionFromString(std::string_view name)
{
    for (const auto& [a, n] : kNames) {
        if (n == name)
            return a;
    }
    return std::nullopt;
}

} // namespace veln
