#include "prediction/NgramModel.h"

#include "base/SharedInstance.h"
#include "base/AtomicFile.h"
#include "base/BackgroundFiles.h"
#include "base/DebugLog.h"
#include "base/Json.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/QuitRequest.h"
#include "prediction/InstantText.h"
#include "prediction/NgramFileReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace veln {

namespace T = InstantText;

namespace {

constexpr std::size_t kLearnWindowChars = 120;

SharedInstance<NgramModel> g_sharedNgramModel;
bool isWordScalar(char32_t c)
{
    return c == U'\'' || T::isAlphanumeric(c);
}

// A character that ends the word before it. The apostrophe is part of words ("don't"), so it
// ends none: counting it as an end would learn the cut-off "don'" beside every contraction.
bool endsWord(char32_t c)
{
    return c != U'\'' && T::isWordBoundary(c);
}

// Counts come from the file too, where any 64-bit value may stand: sums and weights stop at the
// limits instead of overflowing.
std::int64_t addSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::int64_t timesSaturating(std::int64_t a, std::int64_t factor)
{
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, factor, &out))
        return (a > 0) == (factor > 0) ? std::numeric_limits<std::int64_t>::max()
                                       : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::int64_t totalOf(const NgramModel::Counts& counts)
{
    std::int64_t sum = 0;
    for (const auto& entry : counts)
        sum = addSaturating(sum, entry.second);
    return sum;
}

struct Dominant {
    const std::string* word;
    double share;
    std::int64_t total;
};

// Ties go to the smallest word, so the answer never depends on hash order.
bool beats(const std::pair<const std::string, std::int64_t>& a, const std::string* bestWord, std::int64_t bestCount)
{
    return !bestWord || a.second > bestCount || (a.second == bestCount && a.first < *bestWord);
}

std::optional<Dominant> dominant(const NgramModel::Counts& counts, std::int64_t minTotal)
{
    std::int64_t total = 0;
    const std::string* best = nullptr;
    std::int64_t bestCount = 0;
    for (const auto& entry : counts) {
        total = addSaturating(total, entry.second);
        if (beats(entry, best, bestCount)) {
            best = &entry.first;
            bestCount = entry.second;
        }
    }
    if (total < minTotal || !best || total <= 0)
        return std::nullopt;
    return Dominant{best, static_cast<double>(bestCount) / static_cast<double>(total), total};
}

void appendJsonString(std::string& out, std::string_view s)
{
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char* hex = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// Stable order of a table for pruning: count descending, then word.
std::vector<std::pair<std::string, std::int64_t>> sortedByCount(const NgramModel::Counts& counts)
{
    std::vector<std::pair<std::string, std::int64_t>> entries(counts.begin(), counts.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    return entries;
}

} // namespace

NgramModel::NgramModel(std::filesystem::path fileURL, std::size_t maxFileBytes)
    : m_fileURL(std::move(fileURL))
    , m_maxFileBytes(maxFileBytes)
{
    AtomicFile::sweepTemporaries(m_fileURL);
    Grams grams;
    Casing casing;
    // Read as a stream that keeps only what pruning keeps, so a file far past the model's limits
    // costs no more memory than the model; a request to quit (read before the main loop can hear
    // it) ends the read at once.
    switch (NgramFileReader::read(m_fileURL, m_maxFileBytes, grams, casing, {}, &QuitRequest::noted)) {
    case NgramFileReader::Outcome::loaded:
        m_grams = std::move(grams);
        m_casing = std::move(casing);
        if (tarnoDebugEnabled())
            logLine("N-gram model: " + std::to_string(m_grams.size()) + " contexts read from " +
                    m_fileURL.filename().string());
        break;
    case NgramFileReader::Outcome::missing:
        break;
    case NgramFileReader::Outcome::refused:
        (void)AtomicFile::moveAside(m_fileURL);
        break;
    case NgramFileReader::Outcome::stopped:
        // Only part of the file was read: saving what was would replace the user's model with it.
        m_loadStopped = true;
        logLine("N-gram model: reading " + m_fileURL.filename().string() + " stopped, the process is ending");
        break;
    }
}

NgramModel& NgramModel::shared()
{
    return g_sharedNgramModel.get([] {
        return std::make_unique<NgramModel>(NgramModel::defaultFileURL());
    });
}

void NgramModel::resetShared()
{
    g_sharedNgramModel.reset();
}

void NgramModel::saveSharedIfDirty()
{
    NgramModel* model = g_sharedNgramModel.existing();
    if (model && model->dirty() > 0)
        model->save();
}

std::filesystem::path NgramModel::defaultFileURL()
{
    const auto folder = Paths::appSupport();
    // A folder that cannot be made shows up later as a failed save, which is ignored too. It holds
    // what the user typed: nobody else may enter it, even when it was found open.
    (void)AtomicFile::ensurePrivateFolder(folder);
    return folder / "ngram.json";
}

std::vector<std::string> NgramModel::wordTokens(std::string_view text)
{
    std::vector<std::string> tokens;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const T::Scalar sc = T::decodeAt(text, i);
        const bool word = isWordScalar(sc.value);
        if (word && start == std::string_view::npos)
            start = i;
        if (!word && start != std::string_view::npos) {
            tokens.emplace_back(text.substr(start, i - start));
            start = std::string_view::npos;
        }
        i += sc.length;
    }
    if (start != std::string_view::npos)
        tokens.emplace_back(text.substr(start));
    return tokens;
}

std::string NgramModel::trailingWord(std::string_view text)
{
    std::size_t start = text.size();
    while (start > 0) {
        const T::Scalar sc = T::lastScalar(text.substr(0, start));
        if (!isWordScalar(sc.value))
            break;
        start -= sc.length;
    }
    return std::string(text.substr(start));
}

void NgramModel::bump(const std::string& context, const std::string& word, std::int64_t weight)
{
    std::int64_t& count = m_grams[context][word];
    count = addSaturating(count, weight);
    ++m_dirty;
}

void NgramModel::record(std::optional<std::string_view> w1, std::optional<std::string_view> w2,
                        std::string_view target, std::int64_t weight)
{
    const std::string t = T::lower(target);
    if (t.empty())
        return;
    for (std::size_t i = 0; i < t.size();) {
        const T::Scalar sc = T::decodeAt(t, i);
        if (!isWordScalar(sc.value))
            return;
        i += sc.length;
    }
    m_casing[t] = std::string(target);
    bump("", t, weight);
    if (w2) {
        const std::string l2 = T::lower(*w2);
        bump(l2, t, weight);
        if (w1)
            bump(T::lower(*w1) + " " + l2, t, weight);
    }
}

void NgramModel::unrecord(std::optional<std::string_view> w1, std::optional<std::string_view> w2,
                          std::string_view target, std::int64_t weight)
{
    const std::string t = T::lower(target);
    const auto takeBack = [&](const std::string& context) {
        const auto table = m_grams.find(context);
        if (table == m_grams.end())
            return;
        // Pruned since it was learned: nothing of it is left to take back.
        const auto entry = table->second.find(t);
        if (entry == table->second.end())
            return;
        entry->second = addSaturating(entry->second, -weight);
        if (entry->second <= 0)
            table->second.erase(entry);
        if (table->second.empty())
            m_grams.erase(table);
        ++m_dirty;
    };
    takeBack("");
    if (w2) {
        const std::string l2 = T::lower(*w2);
        takeBack(l2);
        if (w1)
            takeBack(T::lower(*w1) + " " + l2);
    }
}

bool NgramModel::followOpenWord(std::string_view left)
{
    const OpenWord& open = *m_openWord;
    if (!left.starts_with(open.before)) {
        // Cut back before the word (deleted, or the insertion still arriving): what comes there
        // is seen later. Anything else is elsewhere, and the word stays learned as accepted.
        if (!std::string_view(open.before).starts_with(left))
            m_openWord.reset();
        return false;
    }
    const std::string_view rest = left.substr(open.before.size());
    std::size_t end = 0;
    while (end < rest.size()) {
        const T::Scalar sc = T::decodeAt(rest, end);
        if (!isWordScalar(sc.value))
            break;
        end += sc.length;
    }
    // Still inside the word: the user may be writing on in it or rewriting it.
    if (end == rest.size())
        return false;
    const OpenWord closed = std::move(*m_openWord);
    m_openWord.reset();
    const std::string written(rest.substr(0, end));
    // Ended by the character just typed: this reading would learn the same word again.
    const bool endedNow = end + T::decodeAt(rest, end).length == rest.size();
    if (written == closed.word)
        return endedNow;
    const std::string lowWritten = T::lower(written);
    if (T::startsWithCharacters(lowWritten, T::lower(closed.word))) {
        // Written on past the accepted end: the whole word counts as accepted.
        unrecord(closed.w1, closed.w2, closed.word, 2);
        record(closed.w1, closed.w2, written, 2);
        return endedNow;
    }
    // Cut into and written otherwise ("thee" back to "the"): the acceptance is taken back and the
    // word is learned as typing. A word that does not even keep what was typed before the
    // acceptance is another text (a field emptied when a message was sent): the acceptance stands.
    if (T::startsWithCharacters(lowWritten, T::lower(closed.kept)))
        unrecord(closed.w1, closed.w2, closed.word, 2);
    return false;
}

void NgramModel::observe(std::string_view left)
{
    const std::int64_t dirtyBefore = m_dirty;
    const bool learnedAlready = m_openWord && followOpenWord(left);
    const bool grew = left.size() > m_prevLeft.size() && T::startsWithCharacters(left, m_prevLeft);
    if (!learnedAlready && grew && !m_prevLeft.empty() && endsWord(T::lastScalar(left).value)
        && !endsWord(T::lastScalar(m_prevLeft).value)) {
        const auto tokens = wordTokens(T::lastCharacters(left, kLearnWindowChars));
        if (!tokens.empty()) {
            const std::size_t n = tokens.size();
            const std::optional<std::string_view> w2 = n >= 2 ? std::optional<std::string_view>(tokens[n - 2]) : std::nullopt;
            const std::optional<std::string_view> w1 = n >= 3 ? std::optional<std::string_view>(tokens[n - 3]) : std::nullopt;
            record(w1, w2, tokens[n - 1], 1);
        }
    }
    if (m_dirty != dirtyBefore && m_dirty >= kObserveSaveThreshold)
        scheduleSave();
    m_prevLeft.assign(left);
}

void NgramModel::learnAccepted(std::string_view text, std::string_view precededBy)
{
    // Text that goes on with the word being typed completes it: the word is the typed start and
    // the text together ("tomor" + "row"), never the inserted part alone.
    std::string_view typed;
    if (!text.empty() && isWordScalar(T::decodeAt(text, 0).value))
        typed = std::string_view(precededBy).substr(precededBy.size() - trailingWord(precededBy).size());
    const std::string_view before = precededBy.substr(0, precededBy.size() - typed.size());
    const std::string written = std::string(typed) + std::string(text);
    const auto accepted = wordTokens(written);
    if (accepted.empty())
        return;
    auto sequence = wordTokens(T::lastCharacters(before, kLearnWindowChars));
    if (sequence.size() > 2)
        sequence.erase(sequence.begin(), sequence.end() - 2);
    const std::size_t first = sequence.size();
    sequence.insert(sequence.end(), accepted.begin(), accepted.end());
    const auto at = [&](std::size_t i) { return std::optional<std::string_view>(sequence[i]); };
    for (std::size_t i = first; i < sequence.size(); ++i)
        record(i >= 2 ? at(i - 2) : std::nullopt, i >= 1 ? at(i - 1) : std::nullopt, sequence[i], 2);
    m_openWord.reset();
    if (isWordScalar(T::lastScalar(written).value)) {
        // The text ends inside a word, which the user may write on in.
        const std::size_t n = sequence.size();
        OpenWord open;
        open.before = std::string(before) + written.substr(0, written.size() - sequence.back().size());
        open.word = sequence.back();
        open.kept = accepted.size() == 1 && !typed.empty()
                        ? std::string(typed)
                        : open.word.substr(0, T::decodeAt(open.word, 0).length);
        if (n >= 2)
            open.w2 = sequence[n - 2];
        if (n >= 3)
            open.w1 = sequence[n - 3];
        m_openWord = std::move(open);
    }
    if (m_dirty > 0)
        save();
}

void NgramModel::resetPrevLeft(PrevLeftReset why)
{
    m_prevLeft.clear();
    if (why == PrevLeftReset::otherField)
        m_openWord.reset();
}

std::optional<NgramModel::NextWord> NgramModel::bestNextWord(std::optional<std::string_view> w1,
                                                            std::optional<std::string_view> w2) const
{
    if (!w2)
        return std::nullopt;
    const std::string l2 = T::lower(*w2);
    const auto display = [this](const std::string& word) {
        const auto it = m_casing.find(word);
        return it != m_casing.end() ? it->second : word;
    };
    if (w1) {
        const auto table = m_grams.find(T::lower(*w1) + " " + l2);
        if (table != m_grams.end()) {
            if (const auto d = dominant(table->second, 2)) {
                const double volume = std::min(static_cast<double>(d->total) / 3.0, 1.0);
                return NextWord{display(*d->word), std::min(d->share * volume, 0.85)};
            }
        }
    }
    const auto table = m_grams.find(l2);
    if (table == m_grams.end())
        return std::nullopt;
    const auto d = dominant(table->second, 3);
    if (!d)
        return std::nullopt;
    const double volume = std::min(static_cast<double>(d->total) / 5.0, 1.0);
    return NextWord{display(*d->word), std::min(volume * d->share * 0.7, 0.7)};
}

std::optional<NgramModel::Completion> NgramModel::complete(std::string_view prefix,
                                                          std::optional<std::string_view> prevWord) const
{
    const std::string p = T::lower(prefix);
    const std::size_t pCount = T::characterCount(p);
    if (pCount < 2)
        return std::nullopt;
    const auto unigrams = m_grams.find("");
    if (unigrams == m_grams.end())
        return std::nullopt;
    const auto extends = [&](const std::string& word) {
        return word.size() > p.size() && T::startsWithCharacters(word, p) && T::characterCount(word) > pCount;
    };
    Counts candidates;
    for (const auto& [word, count] : unigrams->second)
        if (extends(word))
            candidates[word] = count;
    if (candidates.empty())
        return std::nullopt;
    if (prevWord) {
        const auto bigrams = m_grams.find(T::lower(*prevWord));
        if (bigrams != m_grams.end())
            for (const auto& [word, count] : bigrams->second)
                if (extends(word))
                    candidates[word] = addSaturating(candidates[word], timesSaturating(count, 3));
    }
    std::int64_t total = 0;
    const std::string* best = nullptr;
    std::int64_t bestCount = 0;
    for (const auto& entry : candidates) {
        total = addSaturating(total, entry.second);
        if (beats(entry, best, bestCount)) {
            best = &entry.first;
            bestCount = entry.second;
        }
    }
    if (total < 1 || !best)
        return std::nullopt;
    const double share = static_cast<double>(bestCount) / static_cast<double>(total);
    const double confidence = std::min(share * std::min(static_cast<double>(bestCount) / 3.0, 1.0), 0.8);
    const auto cased = m_casing.find(*best);
    const std::string& display = cased != m_casing.end() ? cased->second : *best;
    const std::size_t typed = T::characterCount(prefix);
    if (typed >= T::characterCount(display))
        return std::nullopt;
    // The typed part stays as typed; the rest takes the learned written form.
    return Completion{std::string(T::dropFirstCharacters(display, typed)), confidence};
}

void NgramModel::prune()
{
    for (auto& [context, counts] : m_grams) {
        if (counts.size() <= kMaxEntriesPerTable)
            continue;
        auto entries = sortedByCount(counts);
        entries.resize(kMaxEntriesPerTable);
        counts = Counts(entries.begin(), entries.end());
    }
    if (m_grams.size() > kMaxContexts) {
        std::vector<std::pair<std::int64_t, const std::string*>> totals;
        totals.reserve(m_grams.size());
        for (const auto& [context, counts] : m_grams)
            totals.emplace_back(totalOf(counts), &context);
        std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : *a.second < *b.second;
        });
        Grams kept;
        kept.reserve(kContextsAfterPrune + 1);
        for (std::size_t i = 0; i < kContextsAfterPrune; ++i)
            kept.emplace(*totals[i].second, std::move(m_grams[*totals[i].second]));
        // The unigram table always stays: completions come from it.
        if (!kept.count("") && m_grams.count(""))
            kept.emplace("", std::move(m_grams[""]));
        m_grams = std::move(kept);
    }
    // Written forms of words no table holds any more are never shown; dropping them keeps the
    // file from growing with every word ever typed.
    std::unordered_set<std::string_view> live;
    for (const auto& table : m_grams)
        for (const auto& entry : table.second)
            live.insert(entry.first);
    for (auto it = m_casing.begin(); it != m_casing.end();)
        it = live.count(it->first) ? std::next(it) : m_casing.erase(it);
}

std::string NgramModel::encode(const Grams& grams, const Casing& casing)
{
    std::string out;
    out.reserve(64 + grams.size() * 48 + casing.size() * 24);
    out += "{\"grams\":{";
    bool firstTable = true;
    for (const auto& [context, counts] : grams) {
        if (!firstTable)
            out += ',';
        firstTable = false;
        appendJsonString(out, context);
        out += ":{";
        bool firstEntry = true;
        for (const auto& [word, count] : counts) {
            if (!firstEntry)
                out += ',';
            firstEntry = false;
            appendJsonString(out, word);
            out += ':';
            out += std::to_string(count);
        }
        out += '}';
    }
    out += "},\"casing\":{";
    bool firstWord = true;
    for (const auto& [word, written] : casing) {
        if (!firstWord)
            out += ',';
        firstWord = false;
        appendJsonString(out, word);
        out += ':';
        appendJsonString(out, written);
    }
    out += "}}";
    return out;
}

bool NgramModel::decode(const std::string& bytes, Grams& grams, Casing& casing)
{
    // The file's own reader over bytes in memory: what a load of them would keep.
    const auto whole = [&bytes]() -> NgramFileReader::Pieces {
        return [&bytes, given = false]() mutable -> std::string_view {
            if (std::exchange(given, true))
                return {};
            return bytes;
        };
    };
    return NgramFileReader::parse(whole, grams, casing) == NgramFileReader::Outcome::loaded;
}

void NgramModel::scheduleSave()
{
    MainLoop* loop = MainLoop::installed();
    if (!loop) {
        save();
        return;
    }
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    loop->post(m_alive.guard([this] {
        m_saveScheduled = false;
        // An acceptance may have saved in the meantime.
        if (m_dirty > 0)
            saveInBackground();
    }));
}

void NgramModel::saveInBackground()
{
    if (m_loadStopped)
        return;
    prune();
    // A failed write keeps the counts in memory; the next threshold tries again.
    BackgroundFiles::write(m_fileURL, encodeWithinLimit());
    m_dirty = 0;
}

std::string NgramModel::encodeWithinLimit()
{
    std::string bytes = encode(m_grams, m_casing);
    while (bytes.size() > m_maxFileBytes && !m_grams.empty()) {
        // Keep the better-used half of the contexts; long words make a context costly, so this
        // converges in a few rounds.
        std::vector<std::pair<std::int64_t, std::string>> totals;
        totals.reserve(m_grams.size());
        for (const auto& [context, counts] : m_grams) {
            if (context.empty())
                continue;
            totals.emplace_back(totalOf(counts), context);
        }
        std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        for (std::size_t i = totals.size() / 2; i < totals.size(); ++i)
            m_grams.erase(totals[i].second);
        if (totals.empty() && m_grams.count("")) {
            // Only the unigram table is left and it alone is too large: keep its most used half.
            auto entries = sortedByCount(m_grams[""]);
            entries.resize(entries.size() / 2);
            m_grams[""] = Counts(entries.begin(), entries.end());
            if (entries.empty())
                m_grams.clear();
        }
        prune();
        bytes = encode(m_grams, m_casing);
    }
    return bytes;
}

void NgramModel::save()
{
    if (m_loadStopped)
        return;
    // An earlier save still on the background writer must not land after this one.
    BackgroundFiles::flush();
    prune();
    // A failed write keeps the counts in memory; the next threshold tries again.
    (void)AtomicFile::atomicWrite(m_fileURL, encodeWithinLimit());
    m_dirty = 0;
}

} // namespace veln
