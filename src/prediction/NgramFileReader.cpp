#include "prediction/NgramFileReader.h"

#include "base/AtomicFile.h"
#include "base/Json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace veln::NgramFileReader {

namespace {

using Grams = NgramModel::Grams;
using Counts = NgramModel::Counts;
using Casing = NgramModel::Casing;

// A table with more raw entries than this is cut down while it is read; below it, the last of
// repeated words wins exactly as in a whole-document parse.
constexpr std::size_t kTableCompactAt = 1024;

std::int64_t addSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// The bytes of a piece source, one character at a time, for the JSON library's parser. The source
// is asked for its next piece only when the last one is used up; `stop` is asked first.
class PieceIterator {
public:
    struct Source {
        Pieces pieces;
        const std::function<bool()>* stop = nullptr;
        bool stopped = false;
    };

    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    PieceIterator() = default;
    explicit PieceIterator(Source* source) : m_source(source) { fill(); }

    const char& operator*() const { return m_piece[m_at]; }
    PieceIterator& operator++()
    {
        if (++m_at == m_piece.size())
            fill();
        return *this;
    }
    PieceIterator operator++(int)
    {
        PieceIterator before = *this;
        ++*this;
        return before;
    }
    // Only ever compared with the end.
    bool operator==(const PieceIterator& other) const { return atEnd() == other.atEnd(); }

private:
    bool atEnd() const { return m_source == nullptr; }
    void fill()
    {
        m_at = 0;
        m_piece = {};
        while (m_source && m_piece.empty()) {
            if (m_source->stop && *m_source->stop && (*m_source->stop)()) {
                m_source->stopped = true;
                m_source = nullptr;
                return;
            }
            m_piece = m_source->pieces();
            if (m_piece.empty())
                m_source = nullptr;
        }
    }

    Source* m_source = nullptr;
    std::string_view m_piece;
    std::size_t m_at = 0;
};

// Stable order of a table: count descending, then word, as pruning ranks it.
bool ranksBefore(const std::pair<std::string, std::int64_t>& a, const std::pair<std::string, std::int64_t>& b)
{
    return a.second != b.second ? a.second > b.second : a.first < b.first;
}

// The contexts kept so far, ranked as pruning ranks them (total descending, then key), so that the
// weakest is always known. Until more than `limits.contexts` have come, every one stays; from then
// on only the strongest `limits.contextsAfterPrune`, and the unigram table besides whatever it
// ranks, as NgramModel::prune() keeps them of the whole file.
class KeptContexts {
public:
    explicit KeptContexts(const Limits& limits) : m_limits(limits) {}

    void add(std::string context, Counts counts)
    {
        if (context.empty())
            m_unigramAside.reset();
        std::int64_t total = 0;
        for (const auto& entry : counts)
            total = addSaturating(total, entry.second);
        auto held = m_kept.find(std::string_view(context));
        if (held != m_kept.end()) {
            // A repeated key: the later table replaces the earlier one, as in a whole parse.
            m_ranks.erase({held->second.total, held->first});
            held->second = {std::move(counts), total};
            m_ranks.insert({total, held->first});
        } else if (m_pruning && m_kept.size() >= m_limits.contextsAfterPrune && !outranks(total, context)) {
            // Weaker than everything kept: it would be the one dropped.
            if (context.empty())
                m_unigramAside = std::move(counts);
            return;
        } else {
            auto [it, inserted] = m_kept.emplace(std::move(context), Entry{std::move(counts), total});
            m_ranks.insert({total, it->first});
        }
        if (!m_pruning && m_kept.size() > m_limits.contexts)
            m_pruning = true;
        while (m_pruning && m_kept.size() > m_limits.contextsAfterPrune)
            dropWeakest();
    }

    // Every word some kept table holds.
    std::unordered_set<std::string> liveWords() const
    {
        std::unordered_set<std::string> live;
        for (const auto& table : m_kept)
            for (const auto& entry : table.second.counts)
                live.insert(entry.first);
        if (m_unigramAside)
            for (const auto& entry : *m_unigramAside)
                live.insert(entry.first);
        return live;
    }

    Grams take()
    {
        Grams grams;
        grams.reserve(m_kept.size() + 1);
        m_ranks.clear();
        while (!m_kept.empty()) {
            auto node = m_kept.extract(m_kept.begin());
            grams.emplace(std::move(node.key()), std::move(node.mapped().counts));
        }
        if (m_unigramAside)
            grams.emplace("", std::move(*m_unigramAside));
        m_unigramAside.reset();
        return grams;
    }

private:
    struct Entry {
        Counts counts;
        std::int64_t total = 0;
    };
    // Looks keys up by view, so that ranks can name them without copies.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };
    // Weakest first: the smallest total, and among equal totals the key that sorts last.
    struct Weaker {
        bool operator()(const std::pair<std::int64_t, std::string_view>& a,
                        const std::pair<std::int64_t, std::string_view>& b) const
        {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        }
    };

    bool outranks(std::int64_t total, std::string_view context) const
    {
        return Weaker()(*m_ranks.begin(), {total, context});
    }

    void dropWeakest()
    {
        const auto weakest = m_ranks.begin();
        auto held = m_kept.find(weakest->second);
        m_ranks.erase(weakest);
        // The unigram table always stays: completions come from it.
        if (held->first.empty())
            m_unigramAside = std::move(held->second.counts);
        m_kept.erase(held);
    }

    Limits m_limits;
    // Keys stay where they are until erased, so ranks hold views of them.
    std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> m_kept;
    std::set<std::pair<std::int64_t, std::string_view>, Weaker> m_ranks;
    std::optional<Counts> m_unigramAside;
    bool m_pruning = false;
};

// The parser's handler: checks the document's shape as it comes and keeps what the model keeps.
// Returning false from a callback ends the parse; `failed` tells a refusal from a stop.
class Handler {
public:
    enum class Pass {
        whole,      // tables and written forms
        formsOnly,  // the written forms again, now that every kept table is known
    };

    // `live`: for the second pass, the words the kept tables hold.
    Handler(const Limits& limits, Pass pass, const std::unordered_set<std::string>* live = nullptr)
        : m_limits(limits)
        , m_pass(pass)
        , m_live(live)
        , m_kept(limits)
    {
    }

    bool failed = false;
    bool sawGrams = false;
    bool sawCasing = false;
    // Written forms came before the tables (or tables came again after them): they are read again
    // once the tables are known.
    bool formsNeedSecondPass = false;

    Grams takeGrams() { return m_kept.take(); }
    Casing takeCasing() { return std::move(m_casing); }
    std::unordered_set<std::string> liveWords() const { return m_kept.liveWords(); }

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(std::int64_t value) { return count(value); }
    bool number_unsigned(std::uint64_t value)
    {
        // A count past the signed range is no count.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return scalar();
        return count(static_cast<std::int64_t>(value));
    }
    bool number_float(double, const std::string&) { return scalar(); }
    bool binary(nlohmann::json::binary_t&) { return scalar(); }

    bool string(std::string& value)
    {
        if (m_place != Place::formValue)
            return scalar();
        m_place = Place::forms;
        if (m_keepForms && m_live && m_live->count(m_key))
            m_casing[std::move(m_key)] = std::move(value);
        return true;
    }

    bool start_object(std::size_t)
    {
        if (!deeper())
            return false;
        switch (m_place) {
        case Place::document:
            m_place = Place::top;
            return true;
        case Place::gramsValue:
            // A repeated member replaces the earlier one, as in a whole-document parse.
            m_place = Place::grams;
            m_kept = KeptContexts(m_limits);
            return true;
        case Place::casingValue:
            m_place = Place::forms;
            m_casing.clear();
            m_keepForms = m_pass == Pass::formsOnly || sawGrams;
            if (!m_keepForms)
                formsNeedSecondPass = true;
            return true;
        case Place::contextValue:
            m_place = Place::table;
            m_entries.clear();
            return true;
        case Place::otherValue:
        case Place::other:
            m_place = Place::other;
            return true;
        default:
            return refuse();
        }
    }

    bool start_array(std::size_t)
    {
        if (!deeper())
            return false;
        if (m_place != Place::otherValue && m_place != Place::other)
            return refuse();
        m_place = Place::other;
        return true;
    }

    bool key(std::string& name)
    {
        switch (m_place) {
        case Place::top:
            if (name == "grams")
                m_place = Place::gramsValue;
            else if (name == "casing")
                m_place = Place::casingValue;
            else
                m_place = Place::otherValue;
            return true;
        case Place::grams:
            m_place = Place::contextValue;
            m_context = std::move(name);
            return true;
        case Place::table:
            m_place = Place::countValue;
            m_key = std::move(name);
            return true;
        case Place::forms:
            m_place = Place::formValue;
            m_key = std::move(name);
            return true;
        case Place::other:
            return true;
        default:
            return refuse();
        }
    }

    bool end_object()
    {
        --m_depth;
        switch (m_place) {
        case Place::table:
            m_place = Place::grams;
            if (m_pass == Pass::formsOnly) {
                m_entries.clear();
                return true;
            }
            compactTable();
            m_kept.add(std::move(m_context), Counts(std::make_move_iterator(m_entries.begin()),
                                                    std::make_move_iterator(m_entries.end())));
            m_entries.clear();
            return true;
        case Place::grams:
            m_place = Place::top;
            sawGrams = true;
            // Forms kept so far were judged against tables these replace.
            if (sawCasing)
                formsNeedSecondPass = true;
            if (m_pass == Pass::whole) {
                m_ownLive = m_kept.liveWords();
                m_live = &m_ownLive;
            }
            return true;
        case Place::forms:
            m_place = Place::top;
            sawCasing = true;
            return true;
        case Place::top:
            m_place = Place::done;
            return true;
        case Place::other:
            leaveOther();
            return true;
        default:
            return refuse();
        }
    }

    bool end_array()
    {
        --m_depth;
        leaveOther();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return refuse(); }

private:
    enum class Place {
        document,     // before the top-level object
        top,          // among the top-level members
        gramsValue,   // after the key "grams"
        grams,        // among the contexts
        contextValue, // after a context's key
        table,        // among a context's words
        countValue,   // after a word's key in a table
        casingValue,  // after the key "casing"
        forms,        // among the written forms
        formValue,    // after a word's key among the written forms
        otherValue,   // after the key of a member the model does not use
        other,        // inside such a member
        done,
    };

    bool refuse()
    {
        failed = true;
        return false;
    }

    // Nested as deep as the checked reader allows, and no deeper.
    bool deeper()
    {
        if (++m_depth > Json::maxDepth)
            return refuse();
        return true;
    }

    // A value that is neither an object nor an array: welcome only in members the model skips.
    bool scalar()
    {
        if (m_place == Place::otherValue) {
            m_place = Place::top;
            return true;
        }
        if (m_place == Place::other)
            return true;
        return refuse();
    }

    bool count(std::int64_t value)
    {
        if (m_place != Place::countValue)
            return scalar();
        m_place = Place::table;
        m_entries.emplace_back(std::move(m_key), value);
        if (m_entries.size() > kTableCompactAt)
            compactTable();
        return true;
    }

    // A skipped member ends with the bracket that closes it, back among the top-level members.
    void leaveOther()
    {
        if (m_depth == 1)
            m_place = Place::top;
    }

    // The last of repeated words wins; past the limit only the strongest entries stay.
    void compactTable()
    {
        std::vector<std::pair<std::string, std::int64_t>> kept;
        kept.reserve(m_entries.size());
        // Most tables hold a few words: comparing them beats hashing them.
        constexpr std::size_t kCompareUpTo = 32;
        std::unordered_set<std::string_view> seen;
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            const bool repeated = m_entries.size() <= kCompareUpTo
                ? std::any_of(kept.begin(), kept.end(), [&](const auto& later) { return later.first == it->first; })
                : seen.count(it->first) > 0;
            if (repeated)
                continue;
            kept.push_back(std::move(*it));
            // Reserved above: the kept words stay where they are.
            if (m_entries.size() > kCompareUpTo)
                seen.insert(kept.back().first);
        }
        std::reverse(kept.begin(), kept.end());
        if (kept.size() > m_limits.entriesPerTable) {
            std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(m_limits.entriesPerTable),
                              kept.end(), ranksBefore);
            kept.resize(m_limits.entriesPerTable);
        }
        m_entries = std::move(kept);
    }

    Limits m_limits;
    Pass m_pass;
    const std::unordered_set<std::string>* m_live;
    std::unordered_set<std::string> m_ownLive;
    KeptContexts m_kept;
    Casing m_casing;
    bool m_keepForms = false;
    Place m_place = Place::document;
    std::size_t m_depth = 0;
    std::string m_context;
    std::string m_key;
    std::vector<std::pair<std::string, std::int64_t>> m_entries;
};

enum class PassResult { parsed, refused, stopped };

PassResult runPass(const std::function<Pieces()>& open, Handler& handler, const std::function<bool()>& stop)
{
    PieceIterator::Source source{open(), &stop};
    const bool parsed = nlohmann::json::sax_parse(PieceIterator(&source), PieceIterator(), &handler);
    if (source.stopped)
        return PassResult::stopped;
    if (!parsed || handler.failed || !handler.sawGrams || !handler.sawCasing)
        return PassResult::refused;
    return PassResult::parsed;
}

} // namespace

Outcome parse(const std::function<Pieces()>& open, Grams& grams, Casing& casing, const Limits& limits,
              const std::function<bool()>& stop)
{
    Handler whole(limits, Handler::Pass::whole);
    switch (runPass(open, whole, stop)) {
    case PassResult::refused: return Outcome::refused;
    case PassResult::stopped: return Outcome::stopped;
    case PassResult::parsed: break;
    }
    Casing keptCasing;
    if (whole.formsNeedSecondPass) {
        const std::unordered_set<std::string> live = whole.liveWords();
        Handler forms(limits, Handler::Pass::formsOnly, &live);
        switch (runPass(open, forms, stop)) {
        case PassResult::refused: return Outcome::refused;
        case PassResult::stopped: return Outcome::stopped;
        case PassResult::parsed: break;
        }
        keptCasing = forms.takeCasing();
    } else {
        keptCasing = whole.takeCasing();
    }
    grams = whole.takeGrams();
    casing = std::move(keptCasing);
    return Outcome::loaded;
}

Outcome read(const std::filesystem::path& path, std::size_t maxBytes, Grams& grams, Casing& casing,
             const Limits& limits, const std::function<bool()>& stop)
{
    std::optional<AtomicFile::PieceReader> reader(std::in_place, path, maxBytes);
    if (reader->status() == AtomicFile::ReadStatus::missing)
        return Outcome::missing;
    if (reader->status() != AtomicFile::ReadStatus::ok)
        return Outcome::refused;
    // The first pass reads the file opened above; a second one opens it anew.
    bool opened = true;
    bool unreadable = false;
    const auto open = [&]() -> Pieces {
        if (!opened)
            reader.emplace(path, maxBytes);
        opened = false;
        return [&]() -> std::string_view {
            const std::string_view piece = reader->next();
            if (piece.empty() && reader->status() != AtomicFile::ReadStatus::ok)
                unreadable = true;
            return piece;
        };
    };
    const Outcome outcome = parse(open, grams, casing, limits, stop);
    // A file that stopped reading part way (it grew past the limit, the device failed) is not the
    // model, whatever its first part says.
    if (unreadable && outcome != Outcome::stopped)
        return Outcome::refused;
    return outcome;
}

} // namespace veln::NgramFileReader
