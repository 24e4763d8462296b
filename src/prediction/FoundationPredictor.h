// The instant layer: picks at once, without a model, one candidate for the current typing context
// from the user's own name, the personal n-gram model and the system word completions. Built by the
// coordinator on the shared n-gram model; keeps no state of its own. Main thread.
#pragma once

#include "capture/TypingContext.h"
#include "context/WritingIntentDecision.h"
#include "prediction/FoundationCandidate.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace veln {

class NgramModel;

class FoundationPredictor {
public:
    using ProfileProvider = std::function<std::string()>;
    // The writing intent of the text before the caret (the context subsystem's classifier).
    using IntentClassifier = std::function<WritingIntentDecision(std::string_view leftText)>;

    // The user's self-description as the settings hold it at each call.
    static ProfileProvider settingsProfile();
    static IntentClassifier standardClassifier();

    explicit FoundationPredictor(NgramModel& ngram, ProfileProvider profile = settingsProfile(),
                                 IntentClassifier classifier = standardClassifier());

    // Uses the context's leftText and rightText.
    std::optional<FoundationCandidate> best(const TypingContext& context) const;
    std::optional<FoundationCandidate> best(std::string_view leftText, std::string_view rightText) const;

    // `word` with the space it needs after `left`.
    static std::string spaced(std::string_view word, std::string_view left);
    // The last two word tokens of the end of `left`, older first.
    static std::pair<std::optional<std::string>, std::optional<std::string>> lastTwoWords(std::string_view left);

private:
    std::optional<FoundationCandidate> identityCandidate(std::string_view left) const;
    std::optional<FoundationCandidate> completion(std::string_view prefix, std::string_view left) const;

    NgramModel& m_ngram;
    ProfileProvider m_profile;
    IntentClassifier m_classifier;
};

} // namespace veln
