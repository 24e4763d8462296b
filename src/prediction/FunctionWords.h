// The English function words that the suggestion rules and the evaluation scorer share: words that
// carry no content of their own. Built once on first use, never changed; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace veln::FunctionWords {

// The 58 lowercase words.
const std::unordered_set<std::string>& set();
// True when the (already lowercased) word is one of them.
bool contains(std::string_view lowercasedWord);

} // namespace veln::FunctionWords
