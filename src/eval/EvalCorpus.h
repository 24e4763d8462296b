// The evaluation's cases: the built-in list of 151 typing situations in a fixed order (a limit
// keeps the first n), and the external corpus file that replaces it when the developer names one.
// The built-in list is made once on first use and never changes; any thread.
#pragma once

#include "eval/EvalCase.h"

#include <optional>
#include <string_view>
#include <vector>

namespace veln::EvalCorpus {

const std::vector<EvalCase>& cases();

// The two self-descriptions the profile cases are written by.
inline constexpr std::string_view kDesignerProfile =
    "Senior product designer at a B2B SaaS company. Writes warmly but concisely, prefers plain language over "
    "jargon, uses British spelling, signs off casually. Cares about clarity and user empathy.";
inline constexpr std::string_view kManagerProfile =
    "Engineering manager who values directness and brevity, avoids corporate filler, and likes to close "
    "messages with a clear next step.";

// The cases of an external corpus file ({"cases": [{"prefix", "category", "context"}, ...]}), or
// nothing when the bytes are not such a file or hold no case with a prefix. A "profile" key is
// not read.
std::optional<std::vector<EvalCase>> parseExternal(std::string_view bytes);

} // namespace veln::EvalCorpus
