#include "platform/linux/WordCommonness.h"

#include "base/Text.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>

namespace veln::linux_platform {

namespace {

// A rank is the word's level in its high byte and its count, inverted, below it, so one comparison
// orders by level first and by count within a level.
constexpr std::uint32_t kCountBits = 24;
constexpr std::uint32_t kMaxCount = (1u << kCountBits) - 1;
// The level of a word that only the counts know.
constexpr std::uint32_t kNoLevel = 0xFE;

std::uint32_t levelOf(std::uint32_t rank)
{
    return rank >> kCountBits;
}

std::uint32_t makeRank(std::uint32_t level, std::uint64_t count)
{
    return (level << kCountBits) | (kMaxCount - static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kMaxCount)));
}

std::string lowered(std::string_view word)
{
    if (!text::isAscii(word))
        return text::lowercased(word);
    std::string out(word);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

} // namespace

WordCommonness::Lists WordCommonness::Lists::installed()
{
    return Lists{"/usr/share/dict/scowl", "/usr/share/presage/database_en.db"};
}

void WordCommonness::rank(const Lists& lists, const RankSlot& slot)
{
    rankByLevel(lists.scowlFolder, slot);
    rankByCount(lists.countsDatabase, slot);
}

void WordCommonness::rankByLevel(const std::filesystem::path& folder, const RankSlot& slot)
{
    // The American spelling, as the dictionary's, with the lists of every spelling; names and
    // capitalised words too, for partial words typed with a capital. Abbreviations stay out.
    static const std::regex name(R"((english|american)-(words|upper|proper-names|contractions)\.([0-9]+))");
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::smatch match;
        const std::string file = it->path().filename().string();
        if (!std::regex_match(file, match, name))
            continue;
        const int level = std::stoi(match[3].str());
        if (level > kRarestLevel)
            continue;
        const std::uint32_t rank = makeRank(static_cast<std::uint32_t>(level), 0);
        std::ifstream in(it->path());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || !text::isValidUtf8(line))
                continue;
            if (std::uint32_t* kept = slot(lowered(line)))
                *kept = std::min(*kept, rank);
        }
    }
}

void WordCommonness::rankByCount(const std::filesystem::path& database, const RankSlot& slot)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec))
        return;
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(database.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, CloseDatabase> db(opened);
    if (status != SQLITE_OK)
        return;
    sqlite3_stmt* prepared = nullptr;
    // Not a word database (or not one of this layout): the counts are left out.
    if (sqlite3_prepare_v2(db.get(), "SELECT word, count FROM _1_gram", -1, &prepared, nullptr) != SQLITE_OK)
        return;
    const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const sqlite3_int64 count = sqlite3_column_int64(statement.get(), 1);
        if (!bytes || count <= 0)
            continue;
        const std::string_view word(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
        if (word.empty() || !text::isValidUtf8(word))
            continue;
        std::uint32_t* kept = slot(lowered(word));
        if (!kept)
            continue;
        const std::uint32_t level = *kept == kUnknown ? kNoLevel : levelOf(*kept);
        // A word written in several cases is counted once for each: the counts add up.
        const std::uint64_t known = *kept == kUnknown ? 0 : kMaxCount - (*kept & kMaxCount);
        *kept = makeRank(level, known + static_cast<std::uint64_t>(count));
    }
}

} // namespace veln::linux_platform
