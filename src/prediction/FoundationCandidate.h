// One instant suggestion: a next word or the rest of the word being typed, how sure the instant
// layer is, and where it came from. A plain value shared by the pipeline, the arbiter and the
// evaluation harness; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct FoundationCandidate {
    enum class Source { personal, system };

    // A next word carries its own leading space when one is needed; a completion is the rest of
    // the current word without a leading space.
    std::string text;
    double confidence = 0;
    Source source = Source::personal;
    bool isCompletion = false;

    // The first word of `text`, lowercased and without punctuation at its ends; "" when none.
    std::string firstWord() const;

    bool operator==(const FoundationCandidate&) const = default;
};

std::string_view toString(FoundationCandidate::Source source);
std::optional<FoundationCandidate::Source> foundationSourceFromString(std::string_view name);

} // namespace veln
