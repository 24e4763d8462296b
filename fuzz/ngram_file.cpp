// "ngram.json" from any bytes. Properties: the streaming reader keeps, piece by piece and under
// small limits too, exactly what a whole-document parse pruned as the model prunes keeps; a file
// that loads encodes back to a file that loads to the same model, the encoding is valid UTF-8
// JSON, and a model loaded from it keeps learning and saves a file that loads again.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "base/Json.h"
#include "base/Text.h"
#include "prediction/NgramFileReader.h"
#include "prediction/NgramModel.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace veln::fuzz {

namespace {

using Grams = NgramModel::Grams;
using Casing = NgramModel::Casing;

std::int64_t addSaturating(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

// Whether some object of the document names a key twice (the reader keeps the last one, but one it
// already dropped past a limit cannot come back: such documents have no single right answer).
bool repeatsAKey(std::string_view bytes)
{
    std::vector<std::set<std::string>> open;
    bool repeated = false;
    const nlohmann::json::parser_callback_t watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::object_start)
            open.emplace_back();
        else if (event == nlohmann::json::parse_event_t::object_end && !open.empty())
            open.pop_back();
        else if (event == nlohmann::json::parse_event_t::key && !open.empty() && parsed.is_string())
            repeated = repeated || !open.back().insert(parsed.get<std::string>()).second;
        return true;
    };
    const nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), watch, false);
    return repeated && !parsed.is_discarded();
}

// The whole document parsed at once and cut as NgramModel::prune() cuts, with `limits`: what the
// streaming reader must keep. Nothing when the document is not a model.
std::optional<std::pair<Grams, Casing>> wholeAndPruned(std::string_view bytes, const NgramFileReader::Limits& limits)
{
    const auto json = Json::parse(bytes);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto g = json->find("grams");
    const auto c = json->find("casing");
    if (g == json->end() || c == json->end() || !g->is_object() || !c->is_object())
        return std::nullopt;
    Grams grams;
    for (const auto& [context, counts] : g->items()) {
        if (!counts.is_object())
            return std::nullopt;
        std::vector<std::pair<std::string, std::int64_t>> entries;
        for (const auto& [word, count] : counts.items()) {
            if (!count.is_number_integer()
                || (count.is_number_unsigned() && count.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
                return std::nullopt;
            entries.emplace_back(word, count.get<std::int64_t>());
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        if (entries.size() > limits.entriesPerTable)
            entries.resize(limits.entriesPerTable);
        grams[context] = NgramModel::Counts(entries.begin(), entries.end());
    }
    Casing casing;
    for (const auto& [word, written] : c->items()) {
        if (!written.is_string())
            return std::nullopt;
        casing[word] = written.get<std::string>();
    }
    if (grams.size() > limits.contexts) {
        std::vector<std::pair<std::int64_t, std::string>> totals;
        for (const auto& [context, counts] : grams) {
            std::int64_t total = 0;
            for (const auto& entry : counts)
                total = addSaturating(total, entry.second);
            totals.emplace_back(total, context);
        }
        std::sort(totals.begin(), totals.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        Grams kept;
        for (std::size_t i = 0; i < limits.contextsAfterPrune; ++i)
            kept[totals[i].second] = grams[totals[i].second];
        if (grams.count(""))
            kept[""] = grams[""];
        grams = std::move(kept);
    }
    std::set<std::string> live;
    for (const auto& table : grams)
        for (const auto& entry : table.second)
            live.insert(entry.first);
    std::erase_if(casing, [&](const auto& entry) { return !live.count(entry.first); });
    return std::pair{std::move(grams), std::move(casing)};
}

} // namespace

std::vector<std::string> seeds()
{
    loop();
    std::vector<std::string> out;
    const auto file = scratch() / "seed-ngram.json";
    const char* typed[] = {
        "See you soon. See you on Friday, I don't know yet.",
        "Dear Ann, thanks for the notes \xE2\x80\x94 the caf\xC3\xA9 on the quay? \xF0\x9F\x98\x80 O'Neil said 'hi'.",
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 42 times\n\tand again",
    };
    for (const char* text : typed) {
        std::filesystem::remove(file);
        NgramModel model(file);
        std::string field;
        for (char c : std::string(text)) {
            field += c;
            model.observe(field);
        }
        model.learnAccepted("the whole suggestion", field);
        model.save();
        out.push_back(AtomicFile::read(file, NgramModel::kMaxFileBytes).bytes);
    }
    out.push_back("{\"grams\":{},\"casing\":{}}");
    // Counts at and near the 64-bit limits, as a damaged or hostile file may hold them.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    NgramModel::Grams grams;
    grams[""] = {{"see", kMax}, {"seen", kMax / 2}, {"you", kMax - 1}, {"so", kMin}};
    grams["don't"] = {{"see", kMax / 2}, {"seen", kMax}};
    grams["see"] = {{"you", kMax}, {"them", kMax}};
    grams["don't see"] = {{"you", kMax}, {"it", kMax - 1}, {"them", kMin + 1}};
    out.push_back(NgramModel::encode(grams, {{"see", "See"}, {"you", "you"}}));
    return out;
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    fuzz::loop();
    const std::string bytes(fuzz::asText(data, size));

    // Under limits small enough for short inputs to pass them, in pieces of a size the input picks.
    if (!fuzz::repeatsAKey(bytes)) {
        const NgramFileReader::Limits small{.entriesPerTable = 2, .contexts = 3, .contextsAfterPrune = 2};
        const std::size_t piece = 1 + (size > 0 ? data[0] % 16 : 0);
        const auto pieces = [&bytes, piece] {
            return [&bytes, piece, at = std::size_t(0)]() mutable -> std::string_view {
                const std::string_view next = std::string_view(bytes).substr(std::min(at, bytes.size()), piece);
                at += next.size();
                return next;
            };
        };
        NgramModel::Grams streamed;
        NgramModel::Casing streamedCasing;
        const bool loaded = NgramFileReader::parse(pieces, streamed, streamedCasing, small) == NgramFileReader::Outcome::loaded;
        const auto expected = fuzz::wholeAndPruned(bytes, small);
        VELN_FUZZ_CHECK(loaded == expected.has_value());
        if (expected) {
            VELN_FUZZ_CHECK(streamed == expected->first);
            VELN_FUZZ_CHECK(streamedCasing == expected->second);
        }
    }

    NgramModel::Grams grams;
    NgramModel::Casing casing;
    if (!NgramModel::decode(bytes, grams, casing))
        return 0;
    const std::string encoded = NgramModel::encode(grams, casing);
    VELN_FUZZ_CHECK(text::isValidUtf8(encoded));
    VELN_FUZZ_CHECK(!nlohmann::json::parse(encoded, nullptr, false).is_discarded());
    NgramModel::Grams again;
    NgramModel::Casing againCasing;
    VELN_FUZZ_CHECK(NgramModel::decode(encoded, again, againCasing));
    VELN_FUZZ_CHECK(again == grams);
    VELN_FUZZ_CHECK(againCasing == casing);

    // The model on that file learns, answers and saves a file that loads.
    const auto file = fuzz::freshFolder("ngram") / "ngram.json";
    AtomicFile::atomicWrite(file, bytes);
    NgramModel model(file);
    VELN_FUZZ_CHECK(model.grams() == grams);
    std::string field;
    for (char c : std::string("so don't see you ")) {
        field += c;
        model.observe(field);
    }
    (void)model.bestNextWord(std::string_view("see"), std::string_view("you"));
    (void)model.complete("se", std::string_view("don't"));

    // The stored counts themselves are asked for and learned onto, not only the learned text:
    // each table (a bounded number of them) answers a next word, some of its words a completion,
    // and a few stored words are learned once more.
    std::size_t tables = 0;
    std::size_t learned = 0;
    for (const auto& [context, counts] : grams) {
        if (++tables > 64)
            break;
        const std::string_view key = context;
        const auto space = key.find(' ');
        std::optional<std::string_view> previous;
        if (space != std::string_view::npos) {
            previous = key.substr(space + 1);
            (void)model.bestNextWord(key.substr(0, space), previous);
        } else if (!key.empty()) {
            previous = key;
            (void)model.bestNextWord(std::nullopt, previous);
        }
        std::size_t words = 0;
        for (const auto& entry : counts) {
            if (++words > 8)
                break;
            const std::string_view word = entry.first;
            // Two bytes are a prefix of whole characters only when both are ASCII.
            const bool ascii = word.size() >= 2 && static_cast<unsigned char>(word[0]) < 0x80
                               && static_cast<unsigned char>(word[1]) < 0x80;
            (void)model.complete(ascii ? word.substr(0, 2) : word, previous);
            if (learned < 4) {
                ++learned;
                model.learnAccepted(word, previous ? std::string(*previous) + " " : std::string());
            }
        }
    }
    model.save();
    NgramModel reloaded(file);
    VELN_FUZZ_CHECK(reloaded.grams() == model.grams());
    VELN_FUZZ_CHECK(reloaded.casing() == model.casing());
    return 0;
}
