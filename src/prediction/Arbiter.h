// Chooses what stays on screen once the model has answered: the model's text, the instant
// candidate or nothing, by explicit thresholds rather than by mixing scores. Pure apart from the
// system spell checker it asks about misspelt model words; main thread.
#pragma once

#include "prediction/FoundationCandidate.h"

#include <optional>
#include <string>
#include <string_view>

namespace veln::Arbiter {

enum class Decision { useLLM, useFoundation, showNothing };
std::string_view toString(Decision decision);
std::optional<Decision> fromString(std::string_view name);

// `llm` is the cleaned model text (nothing when the model produced none); `typedTrailing` the part
// of the current word already typed.
Decision decide(const std::optional<FoundationCandidate>& foundation, const std::optional<std::string>& llm,
                std::string_view typedTrailing);

// The rule of FoundationCandidate::firstWord applied to any text.
std::string firstWord(std::string_view text);

} // namespace veln::Arbiter
