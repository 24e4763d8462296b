#include "state/ModelChoice.h"

namespace veln {

std::string_view toString(ModelChoice choice)
{
    switch (choice) {
    case ModelChoice::zuvo:
        return "zuvo";
    case ModelChoice::varo:
        return "varo";
    case ModelChoice::drume:
        return "drume";
    }
    return "zuvo";
}

std::optional<ModelChoice> modelChoiceFromString(std::string_view raw)
{
    for (ModelChoice choice : allModelChoices) {
        if (toString(choice) == raw)
            return choice;
    }
    return std::nullopt;
}

std::string_view label(ModelChoice choice)
{
    // U+00B7 MIDDLE DOT with one space on each side.
    switch (choice) {
    case ModelChoice::zuvo:
        return "Veln Zuvo \u00B7 Balanced";
    case ModelChoice::varo:
        return "Veln Varo \u00B7 Sharper";
    case ModelChoice::drume:
        return "Veln Drume \u00B7 Most capable";
    }
    return "";
}

} // namespace veln
