// "ngram.json" from any bytes. Properties: a file that loads encodes back to a file that loads to
// the same model, the encoding is valid UTF-8 JSON, and a model loaded from it keeps learning and
// saves a file that loads again.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "base/Text.h"
#include "prediction/NgramModel.h"

#include <nlohmann/json.hpp>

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
    model.save();
    NgramModel reloaded(file);
    VELN_FUZZ_CHECK(reloaded.grams() == model.grams());
    VELN_FUZZ_CHECK(reloaded.casing() == model.casing());
    return 0;
}
