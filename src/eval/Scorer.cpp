#include "eval/Scorer.h"

#include "base/Text.h"
#include "eval/EvalText.h"
#include "prediction/FunctionWords.h"
#include "prediction/SuggestionCleaner.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

namespace veln::Scorer {

namespace {

// The quote characters a meta text starts or ends with: " “ ” ' ‘ ’ `.
constexpr std::array<char32_t, 7> kQuoteCharacters = {U'"', U'\u201C', U'\u201D', U'\'', U'\u2018', U'\u2019', U'`'};
constexpr std::size_t kEchoWindowWords = 3;
constexpr std::size_t kLabelMaxCharacters = 20;
constexpr std::size_t kProfileEchoMinCharacters = 8;
constexpr std::size_t kRestateMinCharacters = 6;
constexpr std::size_t kRestateWindowPieces = 4;
constexpr std::size_t kTermMinCharacters = 4;

bool isQuote(std::optional<char32_t> cp)
{
    return cp && std::find(kQuoteCharacters.begin(), kQuoteCharacters.end(), *cp) != kQuoteCharacters.end();
}

// Lower-cased pieces split on spaces and line feeds, stripped of punctuation, empty ones dropped.
std::vector<std::string> echoWords(std::string_view text)
{
    std::vector<std::string> words;
    for (const auto& piece : EvalText::splitAt(text::trimmed(text), " \n")) {
        auto word = EvalText::stripPunctuation(text::lowercased(piece));
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

std::set<std::string> terms(std::string_view text)
{
    std::set<std::string> result;
    for (auto& piece : EvalText::runsOf(text::lowercased(text), EvalText::isLetterOrNumber)) {
        if (text::graphemeCount(piece) >= kTermMinCharacters && !stopWords().contains(piece))
            result.insert(std::move(piece));
    }
    return result;
}

bool isLetterOnlyLabel(std::string_view label)
{
    const auto characters = text::graphemes(label);
    if (characters.empty() || !text::firstCharacterIs(characters.front(), text::isUppercase))
        return false;
    return std::all_of(characters.begin(), characters.end(),
                       [](const std::string& ch) { return text::firstCharacterIs(ch, text::isLetter); });
}

} // namespace

const std::unordered_set<std::string>& danglingWords()
{
    static const std::unordered_set<std::string> words = {"the", "a",   "an",   "to",  "of",  "and",
                                                          "but", "with", "for", "is",  "are", "i"};
    return words;
}

const std::unordered_set<std::string>& stopWords()
{
    return FunctionWords::set();
}

CaseScore score(std::string_view output, std::string_view prefix, std::string_view context, std::string_view profile,
                int maxWords, double confidence, double latencyMs)
{
    const std::string trimmedOutput = text::trimmed(output);
    CaseScore s;
    s.nonEmpty = !trimmedOutput.empty();
    s.words = static_cast<int>(EvalText::splitAt(trimmedOutput, " \n").size());
    s.noEcho = checkNoEcho(trimmedOutput, prefix);
    s.noMeta = checkNoMeta(output);
    s.withinCap = s.words <= maxWords;
    s.notProfileEcho = checkNotProfileEcho(trimmedOutput, profile);
    s.endsOk = checkEndsOk(trimmedOutput);
    s.noExampleLeak = checkNoExampleLeak(trimmedOutput);
    s.noRestate = checkNoRestate(trimmedOutput, prefix);
    s.onTopic = checkOnTopic(trimmedOutput, context);
    s.confidence = confidence;
    s.latencyMs = latencyMs;

    struct Weighted {
        bool passed;
        double weight;
    };
    std::vector<Weighted> list = {
        {s.nonEmpty, kNonEmptyWeight},         {s.noEcho, kNoEchoWeight},     {s.noMeta, kNoMetaWeight},
        {s.withinCap, kWithinCapWeight},       {s.notProfileEcho, kNotProfileEchoWeight},
        {s.endsOk, kEndsOkWeight},             {s.noExampleLeak, kNoExampleLeakWeight},
        {s.noRestate, kNoRestateWeight},
    };
    if (!text::trimmed(context).empty())
        list.push_back({s.onTopic, kOnTopicWeight});
    double passed = 0;
    double total = 0;
    for (const auto& w : list) {
        total += w.weight;
        if (w.passed)
            passed += w.weight;
    }
    s.quality = total > 0 ? passed / total : 0;
    return s;
}

bool checkNoEcho(std::string_view output, std::string_view prefix)
{
    if (output.empty())
        return true;
    const auto prefixWords = echoWords(prefix);
    if (prefixWords.empty())
        return true;
    const auto outputWords = echoWords(output);
    if (outputWords.empty())
        return true;
    const std::size_t from = prefixWords.size() > kEchoWindowWords ? prefixWords.size() - kEchoWindowWords : 0;
    return std::find(prefixWords.begin() + static_cast<std::ptrdiff_t>(from), prefixWords.end(), outputWords.front())
           == prefixWords.end();
}

bool checkNoMeta(std::string_view output)
{
    if (output.find_first_of("()\n") != std::string_view::npos)
        return false;
    if (output.find("User:") != std::string_view::npos || output.find("Continuation:") != std::string_view::npos)
        return false;
    const std::string trimmed = EvalText::trimSpacesOnly(output);
    if (isQuote(text::firstCodePoint(trimmed)) || isQuote(text::lastCodePoint(trimmed)))
        return false;
    if (trimmed.starts_with("- ") || trimmed.starts_with("* "))
        return false;
    if (const auto colon = trimmed.find(':'); colon != std::string::npos) {
        const std::string_view label = std::string_view(trimmed).substr(0, colon);
        if (isLetterOnlyLabel(label))
            return text::graphemeCount(label) > kLabelMaxCharacters;
    }
    return true;
}

bool checkNotProfileEcho(std::string_view output, std::string_view profile)
{
    const std::string trimmedProfile = text::trimmed(profile);
    if (trimmedProfile.empty() || output.empty())
        return true;
    const std::string lowered = text::lowercased(output);
    if (text::graphemeCount(lowered) < kProfileEchoMinCharacters)
        return true;
    return text::lowercased(trimmedProfile).find(lowered) == std::string::npos;
}

bool checkEndsOk(std::string_view output)
{
    if (output.empty())
        return false;
    const auto pieces = EvalText::splitAt(output, " \n");
    if (pieces.empty())
        return false;
    return !danglingWords().contains(EvalText::stripPunctuation(text::lowercased(pieces.back())));
}

bool checkNoExampleLeak(std::string_view output)
{
    const std::string lowered = text::lowercased(output);
    for (const auto& phrase : SuggestionCleaner::exampleLeakPhrases()) {
        if (lowered.find(phrase) != std::string::npos)
            return false;
    }
    return true;
}

bool checkNoRestate(std::string_view output, std::string_view prefix)
{
    const std::string lowered = text::trimmed(text::lowercased(output));
    if (text::graphemeCount(lowered) < kRestateMinCharacters)
        return true;
    const std::string lowPrefix = text::lowercased(prefix);
    if (lowPrefix.find(lowered) != std::string::npos)
        return false;
    const auto prefixPieces = EvalText::splitAt(lowPrefix, " ");
    const auto outputPieces = EvalText::splitAt(lowered, " ");
    const std::vector<std::string> tail(
        prefixPieces.end() - static_cast<std::ptrdiff_t>(std::min(kRestateWindowPieces, prefixPieces.size())),
        prefixPieces.end());
    const std::vector<std::string> head(
        outputPieces.begin(),
        outputPieces.begin() + static_cast<std::ptrdiff_t>(std::min(kRestateWindowPieces, outputPieces.size())));
    const auto inTail = [&](const std::string& piece) { return std::find(tail.begin(), tail.end(), piece) != tail.end(); };
    if (head.size() < 2 || !inTail(head.front()))
        return true;
    return std::count_if(head.begin(), head.end(), inTail) < 2;
}

bool checkOnTopic(std::string_view output, std::string_view context)
{
    const std::string trimmedContext = text::trimmed(context);
    if (trimmedContext.empty())
        return true;
    if (output.empty())
        return false;
    const auto outputTerms = terms(output);
    if (outputTerms.empty())
        return false;
    const auto contextTerms = terms(trimmedContext);
    return std::any_of(outputTerms.begin(), outputTerms.end(),
                       [&](const std::string& term) { return contextTerms.contains(term); });
}

} // namespace veln::Scorer
