#include "prediction/FoundationCandidate.h"

#include "prediction/Arbiter.h"

namespace veln {

std::string FoundationCandidate::firstWord() const
{
    return Arbiter::firstWord(text);
}

std::string_view toString(FoundationCandidate::Source source)
{
    return source == FoundationCandidate::Source::personal ? "personal" : "system";
}

std::optional<FoundationCandidate::Source> foundationSourceFromString(std::string_view name)
{
    if (name == "personal")
        return FoundationCandidate::Source::personal;
    if (name == "system")
        return FoundationCandidate::Source::system;
    return std::nullopt;
}

} // namespace veln
