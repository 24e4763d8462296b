#include "prediction/FoundationPredictor.h"

#include "state/SettingsStore.h"
#include "context/SituationComposer.h"
#include "context/WritingIntentClassifier.h"
#include "prediction/InstantText.h"
#include "prediction/NgramModel.h"
#include "prediction/NumericField.h"
#include "prediction/SystemPredictor.h"

#include <algorithm>

namespace veln {

namespace T = InstantText;

namespace {

constexpr std::size_t kTokenWindowChars = 120;
constexpr double kIdentityConfidence = 0.95;
constexpr double kSystemConfidence = 0.28;
constexpr double kFictionConfidence = 0.35;

// The text before the word being typed, lowercased and trimmed of spaces and tabs.
std::string beforeTrailing(std::string_view left, std::string_view trailing)
{
    const std::string_view before = left.substr(0, left.size() - trailing.size());
    // Only the end matters for the phrase tests; keep it short on long documents.
    return T::lower(T::trimWhitespace(T::lastCharacters(before, 64)));
}

// The words the next one follows: the last 120 characters of the caret's own line. A line break
// ends what the words before it say about the next (a greeting, a list item, a new paragraph).
std::string_view tokenWindow(std::string_view left)
{
    std::string_view window = T::lastCharacters(left, kTokenWindowChars);
    std::size_t start = window.find_last_of("\n\r");
    start = start == std::string_view::npos ? 0 : start + 1;
    for (std::string_view separator : {"\u2028", "\u2029"}) {
        if (const std::size_t at = window.rfind(separator); at != std::string_view::npos)
            start = std::max(start, at + separator.size());
    }
    return window.substr(start);
}

bool endsWithNamePhrase(const std::string& before)
{
    return T::endsWith(before, "name is") || T::endsWith(before, "name's");
}

} // namespace

FoundationPredictor::ProfileProvider FoundationPredictor::settingsProfile()
{
    return [] { return SettingsStore::shared().userProfile.get(); };
}

FoundationPredictor::IntentClassifier FoundationPredictor::standardClassifier()
{
    return [](std::string_view left) {
        return WritingIntentClassifier::classify(left, "", ActivityKind::other, std::nullopt);
    };
}

FoundationPredictor::FoundationPredictor(NgramModel& ngram, ProfileProvider profile, IntentClassifier classifier)
    : m_ngram(ngram)
    , m_profile(std::move(profile))
    , m_classifier(std::move(classifier))
{
}

std::string FoundationPredictor::spaced(std::string_view word, std::string_view left)
{
    if (left.empty())
        return std::string(word);
    switch (T::lastScalar(left).value) {
    case U' ': case U'\n': case U'\t':
    case U'(': case U'[': case U'{': case U'"': case U'\'': case 0x201C: case 0x2018: case U'-': case U'/':
        return std::string(word);
    default:
        return " " + std::string(word);
    }
}

std::pair<std::optional<std::string>, std::optional<std::string>> FoundationPredictor::lastTwoWords(std::string_view left)
{
    auto tokens = NgramModel::wordTokens(tokenWindow(left));
    const std::size_t n = tokens.size();
    if (n == 0)
        return {std::nullopt, std::nullopt};
    if (n == 1)
        return {std::nullopt, std::move(tokens[0])};
    return {std::move(tokens[n - 2]), std::move(tokens[n - 1])};
}

std::optional<FoundationCandidate> FoundationPredictor::identityCandidate(std::string_view left) const
{
    const std::string profile = m_profile();
    if (profile.empty())
        return std::nullopt;
    const auto name = SituationComposer::extractName(profile);
    if (!name || name->empty())
        return std::nullopt;
    const std::string t = NgramModel::trailingWord(left);
    const std::string before = beforeTrailing(left, t);
    const bool introducing = before == "my name is" || before == "my name's" || before == "name is"
                             || before == "name's" || T::endsWith(before, " my name is")
                             || T::endsWith(before, " my name's");
    if (!introducing)
        return std::nullopt;
    // The name of a character in a story is not the user's.
    const WritingIntentDecision intent = m_classifier(left);
    if (intent.intent == WritingIntent::creativeFiction && intent.confidence >= kFictionConfidence)
        return std::nullopt;
    if (t.empty())
        return FoundationCandidate{spaced(*name, left), kIdentityConfidence, FoundationCandidate::Source::personal, false};
    const std::size_t typed = T::characterCount(t);
    if (typed < T::characterCount(*name) && T::startsWithCharacters(T::lower(*name), T::lower(t)))
        return FoundationCandidate{std::string(T::dropFirstCharacters(*name, typed)), kIdentityConfidence,
                                   FoundationCandidate::Source::personal, false};
    return std::nullopt;
}

std::optional<FoundationCandidate> FoundationPredictor::completion(std::string_view prefix, std::string_view left) const
{
    const auto tokens = NgramModel::wordTokens(tokenWindow(left));
    std::optional<std::string_view> prev;
    if (tokens.size() >= 2)
        prev = tokens[tokens.size() - 2];
    if (const auto r = m_ngram.complete(prefix, prev); r && r->confidence > 0)
        return FoundationCandidate{r->suffix, r->confidence, FoundationCandidate::Source::personal, true};
    const auto system = SystemPredictor::completions(prefix, left, 5);
    if (!system.empty() && !system.front().empty())
        return FoundationCandidate{system.front(), kSystemConfidence, FoundationCandidate::Source::system, true};
    return std::nullopt;
}

std::optional<FoundationCandidate> FoundationPredictor::best(const TypingContext& context) const
{
    return best(context.leftText, context.rightText);
}

std::optional<FoundationCandidate> FoundationPredictor::best(std::string_view left, std::string_view rightText) const
{
    if (NumericField::isNumericField(left))
        return std::nullopt;
    if (auto identity = identityCandidate(left))
        return identity;

    const std::string t = NgramModel::trailingWord(left);
    std::optional<std::string> vetoedName;
    if (endsWithNamePhrase(beforeTrailing(left, t))) {
        if (const auto name = SituationComposer::extractName(m_profile()))
            vetoedName = T::lower(*name);
    }
    // Whoever the user is about to name, it is not someone else with the user's own name.
    const auto allowed = [&](std::optional<FoundationCandidate> c) -> std::optional<FoundationCandidate> {
        if (c && vetoedName && c->firstWord() == *vetoedName)
            return std::nullopt;
        return c;
    };

    if (T::characterCount(t) < 2) {
        const auto [w1, w2] = lastTwoWords(left);
        std::optional<std::string_view> v1;
        std::optional<std::string_view> v2;
        if (w1)
            v1 = *w1;
        if (w2)
            v2 = *w2;
        const auto r = m_ngram.bestNextWord(v1, v2);
        if (!r || r->confidence <= 0)
            return std::nullopt;
        return allowed(FoundationCandidate{spaced(r->word, left), r->confidence, FoundationCandidate::Source::personal, false});
    }
    // The caret inside a word: completing would split it.
    const std::string_view after = T::firstCharacter(rightText);
    if (after == "'" || T::isLetterCharacter(after) || T::isNumberCharacter(after))
        return std::nullopt;
    return allowed(completion(t, left));
}

} // namespace veln
