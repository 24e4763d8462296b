#include "eval/NgramBacktest.h"

#include "base/Environment.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "eval/BacktestCorpus.h"
#include "prediction/NgramModel.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace veln::NgramBacktest {

namespace {

constexpr std::size_t kMinWords = 51;
constexpr std::size_t kTokenWindowChars = 120;
constexpr double kOfferedFrom = 0.15;
constexpr std::size_t kCompletionMinChars = 5;
constexpr std::size_t kCompletionTyped = 3;
constexpr std::size_t kCurveFrom = 33;

struct Rec {
    bool offered = false;
    bool correct = false;
};

std::string percent(std::size_t part, std::size_t whole)
{
    if (whole == 0)
        return "\xE2\x80\x94";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return buffer;
}

std::string slice(std::vector<Rec>::const_iterator begin, std::vector<Rec>::const_iterator end)
{
    std::size_t offered = 0;
    std::size_t correct = 0;
    for (auto it = begin; it != end; ++it) {
        offered += it->offered ? 1 : 0;
        correct += it->correct ? 1 : 0;
    }
    const auto total = static_cast<std::size_t>(end - begin);
    return "coverage " + percent(offered, total) + ", precision " + percent(correct, offered);
}

bool isWordCharacter(std::string_view ch)
{
    return ch == "'" || text::firstCharacterIs(ch, text::isLetter) || text::firstCharacterIs(ch, text::isNumber);
}

bool onlyNumbers(std::string_view word)
{
    for (const auto& ch : text::graphemes(word))
        if (!text::firstCharacterIs(ch, text::isNumber))
            return false;
    return true;
}

std::optional<std::string> readCorpusFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    std::string corpus = bytes.str();
    if (!text::isValidUtf8(corpus))
        return std::nullopt;
    return corpus;
}

// Removes the scratch model's file however run() ends.
class ScratchFile {
public:
    explicit ScratchFile(std::filesystem::path path) : m_path(std::move(path)) {}
    ~ScratchFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace

std::vector<Pair> tokenizePairs(std::string_view corpus)
{
    std::vector<Pair> pairs;
    Pair current;
    std::size_t pos = 0;
    while (pos < corpus.size()) {
        const std::size_t length = std::max<std::size_t>(1, text::graphemePrefixBytes(corpus.substr(pos), 1));
        const std::string_view ch = corpus.substr(pos, length);
        pos += length;
        if (isWordCharacter(ch)) {
            if (!current.sept.empty()) {
                if (!current.word.empty())
                    pairs.push_back(std::move(current));
                current = Pair{};
            }
            current.word.append(ch);
        } else {
            current.sept.append(ch);
        }
    }
    if (!current.word.empty())
        pairs.push_back(std::move(current));
    return pairs;
}

std::int32_t run(std::ostream& out)
{
    std::string corpus;
    const auto file = Environment::value("TARNO_BACKTEST_FILE");
    std::optional<std::string> fromFile;
    if (file)
        fromFile = readCorpusFile(*file);
    if (fromFile) {
        corpus = std::move(*fromFile);
        out << "== VELN NGRAM BACKTEST \xE2\x80\x94 corpus: " << *file << " ==\n\n";
    } else {
        corpus = std::string(BacktestCorpus::builtIn());
        out << "== VELN NGRAM BACKTEST \xE2\x80\x94 built-in personal-writing corpus ==\n\n";
    }

    const ScratchFile scratch(Paths::temp() / ("veln-backtest-" + Uuid::make() + ".json"));
    NgramModel model(scratch.path());

    const auto pairs = tokenizePairs(corpus);
    if (pairs.size() < kMinWords) {
        out << "corpus too small (" << pairs.size() << " words)\n";
        return 2;
    }

    std::vector<Rec> recs;
    std::size_t attempts = 0;
    std::size_t hits = 0;
    std::size_t attemptedChars = 0;
    std::size_t savedChars = 0;
    std::string replayed;
    for (const auto& pair : pairs) {
        if (!onlyNumbers(pair.word)) {
            const auto tokens = NgramModel::wordTokens(text::graphemeSuffix(replayed, kTokenWindowChars));
            if (!replayed.empty()) {
                std::optional<std::string_view> w1;
                std::optional<std::string_view> w2;
                if (!tokens.empty())
                    w2 = tokens.back();
                if (tokens.size() >= 2)
                    w1 = tokens[tokens.size() - 2];
                const auto next = model.bestNextWord(w1, w2);
                Rec rec;
                rec.offered = next && next->confidence >= kOfferedFrom;
                rec.correct = rec.offered && text::lowercased(next->word) == text::lowercased(pair.word);
                recs.push_back(rec);
            }
            const std::size_t length = text::graphemeCount(pair.word);
            if (length >= kCompletionMinChars) {
                ++attempts;
                attemptedChars += length;
                std::optional<std::string_view> prev;
                if (!tokens.empty())
                    prev = tokens.back();
                const auto completion = model.complete(text::graphemePrefix(pair.word, kCompletionTyped), prev);
                if (completion
                    && text::lowercased(completion->suffix)
                           == text::lowercased(text::dropFirstGraphemes(pair.word, kCompletionTyped))) {
                    ++hits;
                    savedChars += length - kCompletionTyped;
                }
            }
        }
        // Learned only after it was predicted: the separator after the word ends it.
        replayed += pair.word;
        model.observe(replayed);
        replayed += pair.sept;
        model.observe(replayed);
    }

    std::size_t offered = 0;
    std::size_t correct = 0;
    for (const auto& r : recs) {
        offered += r.offered ? 1 : 0;
        correct += r.correct ? 1 : 0;
    }
    out << "CORPUS: " << pairs.size() << " words, " << recs.size() << " scored next-word positions\n\n";
    out << "NEXT-WORD\n";
    out << "  coverage  : " << percent(offered, recs.size()) << "  (offered a confident suggestion)\n";
    out << "  precision : " << percent(correct, offered) << "  (of those, matched the real next word)\n";
    out << "\n";
    out << "COMPLETION (type 3 chars of a \xE2\x89\xA5" "5-char word)\n";
    out << "  hit-rate  : " << percent(hits, attempts) << "\n";
    out << "  keystrokes saved: " << percent(savedChars, attemptedChars) << " of all chars in \xE2\x89\xA5" "5-char words\n";
    out << "\n";
    if (recs.size() >= kCurveFrom) {
        const std::size_t third = recs.size() / 3;
        out << "LEARNING CURVE (does it get more 'yours'?)\n";
        out << "  first third: " << slice(recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(third)) << "\n";
        out << "  last  third: " << slice(recs.end() - static_cast<std::ptrdiff_t>(third), recs.end()) << "\n";
    }
    out << "\n";
    out << "(Numbers reflect this corpus's repetition; real per-user numbers vary. The signal\n";
    out << " to watch is the learning curve \xE2\x80\x94 precision/coverage rising as it learns you.)\n";
    return 0;
}

std::int32_t run()
{
    const std::int32_t status = run(std::cout);
    std::cout.flush();
    return status;
}

} // namespace veln::NgramBacktest
