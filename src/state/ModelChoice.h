// The three model tiers, smallest to largest, stored and passed by their raw names. A plain value
// usable from any thread; the per-tier table beyond the user-facing label is kept with the engine.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace veln {

enum class ModelChoice { zuvo, varo, drume };

inline constexpr std::array<ModelChoice, 3> allModelChoices{ModelChoice::zuvo, ModelChoice::varo,
                                                            ModelChoice::drume};

// The raw name: "zuvo", "varo" or "drume".
std::string_view toString(ModelChoice choice);
// Exactly the three raw names, case-sensitive; anything else is no tier.
std::optional<ModelChoice> modelChoiceFromString(std::string_view raw);
// The name shown to the user, e.g. "Veln Zuvo · Balanced".
std::string_view label(ModelChoice choice);

} // namespace veln
