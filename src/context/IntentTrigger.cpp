#include "context/IntentTrigger.h"

#include <array>

namespace veln {

std::string_view toString(IntentTrigger::Position position)
{
    switch (position) {
    case IntentTrigger::Position::leading: return "leading";
    case IntentTrigger::Position::docLeading: return "docLeading";
    case IntentTrigger::Position::trailing: return "trailing";
    case IntentTrigger::Position::contains: return "contains";
    case IntentTrigger::Position::openQuote: return "openQuote";
    case IntentTrigger::Position::regex: return "regex";
    }
    return "contains";
}

std::optional<IntentTrigger::Position> intentTriggerPositionFromString(std::string_view name)
{
    using P = IntentTrigger::Position;
    for (P position : std::array{P::leading, P::docLeading, P::trailing, P::contains, P::openQuote, P::regex}) {
        if (toString(position) == name)
            return position;
    }
    return std::nullopt;
}

} // namespace veln
