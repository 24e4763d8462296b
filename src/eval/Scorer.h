// Judges one suggestion of the evaluation without a reference answer: nine checks for the ways a
// next-words suggestion goes wrong (nothing at all, echoing the typed words, meta text, too long,
// copying the profile, a dangling last word, leaking the prompt's examples, restating the
// sentence, ignoring the context), folded into one weighted quality. Pure text rules; any thread.
#pragma once

#include "eval/CaseScore.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace veln::Scorer {

// Words a finished suggestion must not end on.
const std::unordered_set<std::string>& danglingWords();
// The engine's function words; the on-topic check ignores them.
const std::unordered_set<std::string>& stopWords();

// Weights of the checks; on-topic counts only for a case with a context.
inline constexpr double kNonEmptyWeight = 3.0;
inline constexpr double kNoEchoWeight = 3.0;
inline constexpr double kNoMetaWeight = 3.0;
inline constexpr double kWithinCapWeight = 1.5;
inline constexpr double kNotProfileEchoWeight = 1.5;
inline constexpr double kEndsOkWeight = 1.0;
inline constexpr double kNoExampleLeakWeight = 2.0;
inline constexpr double kNoRestateWeight = 2.0;
inline constexpr double kOnTopicWeight = 2.0;

// `output` is the engine's raw text; prefix, context and profile are the case's, untrimmed.
CaseScore score(std::string_view output, std::string_view prefix, std::string_view context, std::string_view profile,
                int maxWords, double confidence, double latencyMs);

// Each check answers true when the output passes it.
bool checkNoEcho(std::string_view output, std::string_view prefix);
bool checkNoMeta(std::string_view output);
bool checkNotProfileEcho(std::string_view output, std::string_view profile);
bool checkEndsOk(std::string_view output);
bool checkNoExampleLeak(std::string_view output);
bool checkNoRestate(std::string_view output, std::string_view prefix);
bool checkOnTopic(std::string_view output, std::string_view context);

} // namespace veln::Scorer
