// The deterministic text rules around the models: raw model output becomes a suggestion the ghost
// may show, or "" (nothing to show). The engine cleans its growing output after every token and
// the pipeline cleans the MLX answer with the same rules. Pure and stateless; any thread (the only
// side effect is the diagnostic line of a rejection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::SuggestionCleaner {

enum class RejectReason {
    bracketMeta,
    profileEcho,
    thirdPartyName,
    exampleLeak,
    restatement,
    briefScaffold,
    rightDuplicate,
    degenerate,
};
std::string_view toString(RejectReason reason);
std::optional<RejectReason> fromString(std::string_view name);
// The reason as the diagnostic line names it ("bracket-meta", ...).
std::string_view diagnosticText(RejectReason reason);

// The first line of the raw text without an echo of the typed text, or "".
std::string clean(std::string_view raw, std::string_view after);

// The full cleaning: `windowed` is the prompt window of the text before the caret, `rightText` the
// text after the caret and `situation` the context brief of the request.
std::string cleanSuggestion(std::string_view raw, std::string_view windowed, std::string_view profile,
                            std::string_view rightText, std::string_view situation);

// The first rule that rejects the candidate `s`, or nothing.
std::optional<RejectReason> rejection(std::string_view s, std::string_view windowed,
                                      std::string_view profile, std::string_view rightText,
                                      std::string_view situation);

// The single rules, also used by the evaluation scorer.
std::string firstSentence(std::string_view text);
bool isProfileEcho(std::string_view suggestion, std::string_view profile);
bool isExampleLeak(std::string_view suggestion, std::string_view realContext);
bool isRestatement(std::string_view suggestion, std::string_view windowed);
bool isDegenerate(std::string_view suggestion);
std::string trimTrailingDangling(std::string_view suggestion);

// Words of the few-shot examples and of the context brief that a suggestion must not repeat.
const std::vector<std::string>& exampleLeakPhrases();
const std::vector<std::string>& briefScaffoldPhrases();

} // namespace veln::SuggestionCleaner
