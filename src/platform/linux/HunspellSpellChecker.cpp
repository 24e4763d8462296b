#include "platform/linux/HunspellSpellChecker.h"

#include "base/Text.h"

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <fstream>

namespace veln::linux_platform {

namespace {

bool startsUpper(std::string_view s)
{
    if (s.empty())
        return false;
    const std::string first = text::firstCharacter(s);
    return text::lowercased(first) != first;
}

// A dictionary word fit to offer: letters with inner apostrophes, no digits or dots.
bool isOfferable(std::string_view w)
{
    if (w.empty())
        return false;
    for (std::size_t i = 0; i < w.size();) {
        const char32_t cp = text::nextCodePoint(w, i);
        if (cp != U'\'' && (!text::isAlphanumeric(cp) || text::isNumber(cp)))
            return false;
    }
    return true;
}

} // namespace

HunspellSpellChecker::HunspellSpellChecker(std::filesystem::path affFile, std::filesystem::path dicFile,
                                           WordCommonness::Lists commonness)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(affFile, ec) || !std::filesystem::is_regular_file(dicFile, ec))
        return;
    m_hunspell = std::make_unique<Hunspell>(affFile.c_str(), dicFile.c_str());
    m_pendingWords = std::async(std::launch::async, [dicFile, commonness = std::move(commonness)] {
        return loadWords(dicFile, commonness);
    });
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

std::shared_ptr<HunspellSpellChecker> HunspellSpellChecker::makeEnglish(const std::filesystem::path& folder,
                                                                       const WordCommonness::Lists& commonness)
{
    std::vector<std::string> names = {"en_US", "en_GB"};
    std::error_code ec;
    std::vector<std::string> others;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto& p = it->path();
        if (p.extension() == ".dic" && p.stem().string().rfind("en_", 0) == 0)
            others.push_back(p.stem().string());
    }
    std::sort(others.begin(), others.end());
    names.insert(names.end(), others.begin(), others.end());
    for (const auto& name : names) {
        auto checker =
            std::make_shared<HunspellSpellChecker>(folder / (name + ".aff"), folder / (name + ".dic"), commonness);
        if (checker->isUsable())
            return checker;
    }
    return nullptr;
}

bool HunspellSpellChecker::completionRank(const Candidate& a, const Candidate& b, bool preferLowerCase)
{
    if (preferLowerCase && a.hasCapitals != b.hasCapitals)
        return !a.hasCapitals;
    if (a.commonness != b.commonness)
        return a.commonness < b.commonness;
    if (a.characters != b.characters)
        return a.characters < b.characters;
    if (a.lowered != b.lowered)
        return a.lowered < b.lowered;
    return a.word < b.word;
}

const std::vector<HunspellSpellChecker::Candidate>& HunspellSpellChecker::words()
{
    if (!m_wordsLoaded) {
        if (m_pendingWords.valid())
            m_words = m_pendingWords.get();
        m_wordsLoaded = true;
    }
    return m_words;
}

std::vector<HunspellSpellChecker::Candidate> HunspellSpellChecker::loadWords(const std::filesystem::path& dicFile,
                                                                             const WordCommonness::Lists& commonness)
{
    std::vector<Candidate> words;
    std::ifstream in(dicFile);
    std::string line;
    // The first line holds the approximate word count.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // "word/FLAGS" possibly followed by morphological fields after a tab or space.
        const std::size_t end = line.find_first_of("/\t ");
        std::string word = line.substr(0, end);
        if (!word.empty() && word.back() == '\r')
            word.pop_back();
        if (!isOfferable(word))
            continue;
        Candidate c;
        c.lowered = text::lowercased(word);
        c.hasCapitals = c.lowered != word;
        c.characters = text::graphemeCount(word);
        c.word = std::move(word);
        words.push_back(std::move(c));
    }
    std::sort(words.begin(), words.end(), [](const Candidate& a, const Candidate& b) {
        return a.lowered != b.lowered ? a.lowered < b.lowered : a.word < b.word;
    });
    words.erase(std::unique(words.begin(), words.end(),
                            [](const Candidate& a, const Candidate& b) { return a.word == b.word; }),
                words.end());
    // Each form of a word ("will", "Will") takes the rank kept on the first one.
    WordCommonness::rank(commonness, [&words](std::string_view lowered) -> std::uint32_t* {
        const auto it = std::lower_bound(words.begin(), words.end(), lowered,
                                         [](const Candidate& c, std::string_view w) { return c.lowered < w; });
        return it != words.end() && it->lowered == lowered ? &it->commonness : nullptr;
    });
    for (std::size_t i = 1; i < words.size(); ++i)
        if (words[i].lowered == words[i - 1].lowered)
            words[i].commonness = words[i - 1].commonness;
    return words;
}

std::optional<std::vector<std::string>> HunspellSpellChecker::completions(std::string_view text, Range partialRange,
                                                                          std::string_view language)
{
    if (!m_hunspell || language.substr(0, 2) != "en")
        return std::nullopt;
    const auto partial = textOf(text, partialRange);
    if (!partial || partial->empty())
        return std::nullopt;
    const auto& list = words();
    const std::string lp = text::lowercased(*partial);
    const auto first = std::lower_bound(list.begin(), list.end(), lp,
                                        [](const Candidate& c, const std::string& p) { return c.lowered < p; });
    std::vector<const Candidate*> matches;
    for (auto it = first; it != list.end() && it->lowered.compare(0, lp.size(), lp) == 0; ++it)
        if (it->lowered.size() > lp.size())
            matches.push_back(&*it);
    const bool preferLowerCase = !startsUpper(*partial);
    const std::size_t keep = std::min(matches.size(), kMaxCompletions);
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(keep), matches.end(),
                      [&](const Candidate* a, const Candidate* b) { return completionRank(*a, *b, preferLowerCase); });
    matches.resize(keep);

    const bool allCaps = text::graphemeCount(*partial) >= 2 && text::uppercased(*partial) == *partial && lp != *partial;
    std::vector<std::string> out;
    for (const Candidate* c : matches) {
        if (allCaps)
            out.push_back(text::uppercased(c->word));
        else if (!preferLowerCase && !c->hasCapitals)
            out.push_back(text::uppercasedFirst(c->word));
        else
            out.push_back(c->word);
    }
    return out;
}

std::optional<SpellChecker::Range> HunspellSpellChecker::checkSpelling(std::string_view text, std::size_t start)
{
    if (!m_hunspell)
        return std::nullopt;
    for (const auto& word : wordsFrom(text, start))
        if (!m_hunspell->spell(word.text))
            return word.range;
    return std::nullopt;
}

} // namespace veln::linux_platform
