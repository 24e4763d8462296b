// Word completions from the system spell checker for the partial word at the end of the text,
// with a one-entry memo so a state scheduled again does not ask the checker again. Main thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veln::SystemPredictor {

// The rests (the part after `partial`) of the checker's completions of `partial`, the word at the
// end of `text`, with the completions' own capitals; at most `max`. Empty for fewer than 2
// characters, without a checker, or when the checker has no answer.
std::vector<std::string> completions(std::string_view partial, std::string_view text, std::size_t max);

// Tests: forget the memo (a new platform answers differently).
void resetCache();

} // namespace veln::SystemPredictor
