#include "prediction/FunctionWords.h"

namespace veln::FunctionWords {

const std::unordered_set<std::string>& set()
{
    // A function-local static is built once and thread-safely.
    static const std::unordered_set<std::string> words = {
        "a", "an", "the", "and", "or", "but", "to", "of", "in", "on", "for", "with", "at", "by",
        "as", "from", "up", "down", "into", "per", "so", "is", "are", "was", "were", "be", "been",
        "has", "had", "have", "will", "would", "i", "im", "it", "its", "you", "your", "we", "our",
        "they", "their", "he", "she", "his", "her", "my", "that", "this", "these", "those", "not",
        "no", "now", "new", "than", "more", "most",
    };
    return words;
}

bool contains(std::string_view lowercasedWord)
{
    return set().count(std::string(lowercasedWord)) != 0;
}

} // namespace veln::FunctionWords
