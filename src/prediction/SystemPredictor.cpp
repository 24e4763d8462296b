#include "prediction/SystemPredictor.h"

#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/SpellChecker.h"
#include "prediction/InstantText.h"

namespace veln::SystemPredictor {

namespace T = InstantText;

namespace {

constexpr std::size_t kWindowChars = 80;

// The memo lives on the main thread with its only caller.
std::string g_cacheKey;
std::vector<std::string> g_cacheVal;

} // namespace

void resetCache()
{
    g_cacheKey.clear();
    g_cacheVal.clear();
}

std::vector<std::string> completions(std::string_view partial, std::string_view text, std::size_t max)
{
    const std::size_t partialCount = T::characterCount(partial);
    if (partialCount < 2)
        return {};
    const std::string_view window = T::lastCharacters(text, kWindowChars);
    // The unit separator cannot occur in a partial word, so the key changes with either part.
    std::string key;
    key.reserve(partial.size() + window.size() + 1);
    key.append(partial).append("\x1F").append(window);
    if (!g_cacheKey.empty() && key == g_cacheKey)
        return g_cacheVal;

    const std::size_t windowUnits = T::utf16Length(window);
    const std::size_t partialUnits = T::utf16Length(partial);
    if (partialUnits > windowUnits)
        return {};
    const auto platform = Platform::installed();
    std::vector<std::string> answer;
    if (platform && platform->spellChecker) {
        if (auto list = platform->spellChecker->completions(window, {windowUnits - partialUnits, partialUnits}, "en"))
            answer = std::move(*list);
    }

    const std::string lowPartial = T::lower(partial);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < answer.size() && i < 2 * max && kept.size() < max; ++i) {
        const std::string& completion = answer[i];
        if (T::characterCount(completion) <= partialCount || !T::startsWithCharacters(T::lower(completion), lowPartial))
            continue;
        kept.emplace_back(T::dropFirstCharacters(completion, partialCount));
    }
    g_cacheKey = std::move(key);
    g_cacheVal = kept;
    return kept;
}

} // namespace veln::SystemPredictor
