#include "prediction/ScreenSummary.h"

#include "base/Text.h"

#include <array>

namespace veln::ScreenSummary {
namespace {

constexpr std::size_t kMinimumCharacters = 12;
constexpr std::size_t kScreenCharacters = 800;
constexpr int kMaximumPieces = 40;

// Distinctive words of example texts: in a summary of a screen that lacks them they were copied.
constexpr std::array<std::string_view, 18> kLeakWords = {
    "q3 budget", "idris fenwick", "odile", "lisbon", "corin hale", "hayter", "harrier",
    "mowers online", "\u00A3779", "karcher", "k\u00E4rcher", "screwfix", "rolex", "submariner",
    "126610", "11,500", "wh-1000xm", "garmin fenix"};

} // namespace

const std::array<std::string_view, 18>& leakWords()
{
    return kLeakWords;
}

namespace {

bool isLetterOrDigit(char32_t c)
{
    return text::isLetter(c) || text::isDigit(c);
}

bool isNotLetterOrDigit(char32_t c)
{
    return !isLetterOrDigit(c);
}

std::string runsOfLettersAndDigits(std::string_view s)
{
    std::string joined;
    for (const auto& run : text::splitWhere(s, isNotLetterOrDigit)) {
        if (!joined.empty())
            joined += ' ';
        joined += run;
    }
    return joined;
}

} // namespace

std::string_view promptPrefix()
{
    static constexpr std::string_view prefix =
        "Read the screen text and describe in one short phrase what the user is doing. Copy names, "
        "product and model names, prices, and dates exactly as written \u2014 never generalize them. "
        "If the screen contains a quoted message (\"On <date>, NAME wrote:\" or lines starting with >), "
        "the user is replying to NAME, and \"you\" and \"your\" inside the quoted message refer to the "
        "user \u2014 always write those as \"the user's\", never \"her\" or \"his\".\n"
        "Screen: Inbox - Gmail, Compose, To: Idris Fenwick, Subject: Q3 budget review, Send\n"
        "Doing: writing an email to Idris Fenwick about the Q3 budget review.\n"
        "Screen: Hayter Harrier 41 Autodrive VS petrol lawnmower, \u00A3779.00, In stock, Free delivery, "
        "Mowers Online, Add to basket\n"
        "Doing: browsing a Hayter Harrier 41 Autodrive VS petrol lawnmower listed at \u00A3779.00 on "
        "Mowers Online.\n"
        "Screen: Re: Lisbon plans, On 3 May 2026, Odile Varga wrote:, > How is your Lisbon trip coming "
        "along?, > Have you booked the hotel yet?, Reply, Send\n"
        "Doing: replying to Odile Varga, who is asking about the user's Lisbon trip and whether the user "
        "has booked the hotel.\n"
        "Screen: Re: Big news!, On 2 Apr 2026, Corin Hale wrote:, > Congratulations on the promotion! "
        "What are you treating yourself to?, > You deserve it after this year., Reply, Send\n"
        "Doing: replying to Corin Hale, who is congratulating the user on the user's promotion and "
        "asking what the user will treat themselves to.\n"
        "Screen: ";
    return prefix;
}

std::optional<std::string> prepare(std::string_view screen)
{
    std::string joined;
    joined.reserve(screen.size());
    for (const char c : screen) {
        if (c == '\n')
            joined += ", ";
        else
            joined += c;
    }
    std::string prepared = text::trimmed(joined);
    if (text::graphemeCount(prepared) < kMinimumCharacters)
        return std::nullopt;
    return prepared;
}

std::string prompt(std::string_view prepared)
{
    return std::string(promptPrefix()) + text::graphemePrefix(prepared, kScreenCharacters) + "\nDoing:";
}

bool leaks(std::string_view summary, std::string_view input)
{
    if (summary.empty())
        return false;
    const std::string s = text::lowercased(summary);
    const std::string t = text::lowercased(input);
    const std::string tn = runsOfLettersAndDigits(t);
    for (const auto word : kLeakWords) {
        if (s.find(word) == std::string::npos || t.find(word) != std::string::npos)
            continue;
        if (tn.find(runsOfLettersAndDigits(word)) == std::string::npos)
            return true;
    }
    return false;
}

std::vector<LlamaToken> fittedPrompt(const LlamaModel& model, std::string_view prepared, std::uint32_t contextSize)
{
    const std::int64_t budget = std::int64_t(contextSize) - kMaximumPieces - 8;
    auto tokensOf = [&](std::size_t characters) {
        return model.tokenize(prompt(text::graphemePrefix(prepared, characters)), true);
    };
    auto tokens = model.tokenize(prompt(prepared), true);
    if (std::int64_t(tokens.size()) <= budget)
        return tokens;
    // The largest number of leading characters whose prompt fits; tokens grow with characters.
    std::size_t fits = 0;
    std::size_t tooMany = std::min(text::graphemeCount(prepared), kScreenCharacters);
    std::vector<LlamaToken> best = tokensOf(0);
    if (best.empty() || std::int64_t(best.size()) > budget)
        return {};
    while (tooMany - fits > 1) {
        const std::size_t middle = fits + (tooMany - fits) / 2;
        auto candidate = tokensOf(middle);
        if (!candidate.empty() && std::int64_t(candidate.size()) <= budget) {
            fits = middle;
            best = std::move(candidate);
        } else {
            tooMany = middle;
        }
    }
    return best;
}

std::string generate(LlamaModel& model, LlamaContext& context, PrefixCache& cache, std::span<const LlamaToken> tokens)
{
    cache.cachedTokens.clear();
    context.clearMemory();
    auto sampler = context.newSampler({LlamaSamplerSettings::Kind::greedy});
    if (tokens.empty() || !sampler || !context.decode(tokens, 0))
        return "";
    LlamaToken token = sampler->sample();
    if (model.isEndOfGeneration(token))
        return "";
    std::string bytes;
    int pieces = 0;
    auto position = LlamaPos(tokens.size());
    while (true) {
        bytes += model.piece(token);
        ++pieces;
        if (text::repairUtf8(bytes).find('\n') != std::string::npos)
            break;
        if (!context.decode(std::span(&token, 1), position++) || pieces >= kMaximumPieces)
            break;
        token = sampler->sample();
        if (model.isEndOfGeneration(token))
            break;
    }
    const std::string generated = text::repairUtf8(bytes);
    std::size_t start = 0;
    while (start <= generated.size()) {
        const auto end = std::min(generated.find('\n', start), generated.size());
        std::string line = text::trimmed(std::string_view(generated).substr(start, end - start));
        if (!line.empty())
            return line;
        start = end + 1;
    }
    return "";
}

} // namespace veln::ScreenSummary
