// How common English words are, for the order of word completions: the size levels of SCOWL (the
// word lists of Debian's "scowl" package: level 10 holds the most common words, 95 the rarest) and,
// among the words of one level, their counts in the English word database of Debian's
// "libpresage-data". Read once, on the spell checker's loading thread; a list that is not
// installed leaves its part out, and without either every word is equally common. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string_view>

namespace veln::linux_platform {

class WordCommonness {
public:
    struct Lists {
        std::filesystem::path scowlFolder;
        std::filesystem::path countsDatabase;
        // Where the Debian packages install them.
        static Lists installed();
    };

    // Smaller is more common; what neither list holds comes after everything they hold.
    static constexpr std::uint32_t kUnknown = std::numeric_limits<std::uint32_t>::max();
    // Words of the levels above this are left out: rarer than the dictionary itself.
    static constexpr int kRarestLevel = 70;

    // Where the rank of a word (given in lower case) is kept, starting at kUnknown; nothing for a
    // word the caller does not offer. Only the words the caller keeps are ranked, so the lists
    // cost no memory of their own however large they are.
    using RankSlot = std::function<std::uint32_t*(std::string_view lowered)>;
    static void rank(const Lists& lists, const RankSlot& slot);

private:
    static void rankByLevel(const std::filesystem::path& scowlFolder, const RankSlot& slot);
    static void rankByCount(const std::filesystem::path& countsDatabase, const RankSlot& slot);
};

} // namespace veln::linux_platform
