// "ngram.json" from any bytes. Properties: a file that loads encodes back to a file that loads to
// the same model, the encoding is valid UTF-8 JSON, and a model loaded from it keeps learning and
// saves a file that loads again.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "base/Text.h"
#include "prediction/NgramModel.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace veln::fuzz {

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
