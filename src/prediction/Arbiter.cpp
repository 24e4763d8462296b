#include "prediction/Arbiter.h"

#include "platform/Platform.h"
#include "platform/SpellChecker.h"
#include "prediction/InstantText.h"

namespace veln::Arbiter {

namespace T = InstantText;

namespace {

constexpr double kShowAlone = 0.15;
constexpr double kPersonalCompletionWins = 0.45;
constexpr double kPersonalNextWordWins = 0.55;

// True when the system spell checker finds a misspelt word in `word`; false without a checker.
bool misspelt(std::string_view word)
{
    const auto platform = Platform::installed();
    if (!platform || !platform->spellChecker)
        return false;
    return platform->spellChecker->checkSpelling(word, 0).has_value();
}

std::string comparable(std::string_view text)
{
    const std::string lowered = T::lower(text);
    return std::string(T::trimPunctuation(T::trimWhitespaceAndNewlines(lowered)));
}

// The word the model means at the caret: a text that opens with whitespace treats the typed word as
// finished, so its first word starts a new word and must not be glued onto the typed one.
std::string modelWord(std::string_view llm, std::string_view typedTrailing)
{
    if (T::trimWhitespaceAndNewlines(T::firstCharacter(llm)).empty())
        return std::string(typedTrailing);
    return std::string(typedTrailing) + firstWord(llm);
}

} // namespace

std::string_view toString(Decision decision)
{
    switch (decision) {
    case Decision::useLLM: return "useLLM";
    case Decision::useFoundation: return "useFoundation";
    case Decision::showNothing: return "showNothing";
    }
    return "";
}

std::optional<Decision> fromString(std::string_view name)
{
    for (auto d : {Decision::useLLM, Decision::useFoundation, Decision::showNothing})
        if (toString(d) == name)
            return d;
    return std::nullopt;
}

std::string firstWord(std::string_view text)
{
    const auto pieces = T::splitSpaces(T::trimWhitespace(text));
    if (pieces.empty())
        return {};
    const std::string lowered = T::lower(pieces.front());
    return std::string(T::trimPunctuation(lowered));
}

Decision decide(const std::optional<FoundationCandidate>& foundation, const std::optional<std::string>& llm,
                std::string_view typedTrailing)
{
    if (!llm || llm->empty())
        return foundation && foundation->confidence >= kShowAlone ? Decision::useFoundation : Decision::showNothing;
    if (!foundation)
        return Decision::useLLM;
    const FoundationCandidate& c = *foundation;

    // A system completion beats a model word only when the model misspells the word being typed.
    if (c.source == FoundationCandidate::Source::system && c.isCompletion && !typedTrailing.empty()) {
        const std::string word = modelWord(*llm, typedTrailing);
        const std::string systemWord = std::string(typedTrailing) + c.text;
        if (T::characterCount(word) >= 2 && misspelt(word)) {
            if (T::characterCount(systemWord) < 2 || !misspelt(systemWord))
                return Decision::useFoundation;
        }
    }

    if (c.source == FoundationCandidate::Source::personal) {
        const double threshold = c.isCompletion ? kPersonalCompletionWins : kPersonalNextWordWins;
        if (c.confidence >= threshold) {
            bool agree = false;
            if (c.isCompletion)
                agree = comparable(std::string(typedTrailing) + c.text)
                        == comparable(modelWord(*llm, typedTrailing));
            else
                agree = c.firstWord() == firstWord(*llm);
            // The user's own habit overrides the model; when they agree the longer model text wins.
            return agree ? Decision::useLLM : Decision::useFoundation;
        }
    }
    return Decision::useLLM;
}

} // namespace veln::Arbiter
