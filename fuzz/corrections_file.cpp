// "corrections.json" from any bytes. Properties: what loads is kept through a learned correction,
// and the file written then loads to exactly the learner's map.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "prediction/CorrectionLearner.h"

namespace veln::fuzz {

namespace {

// Types "recieve", deletes back to "rec", types "receive " : one learned correction.
void learnOne(CorrectionLearner& learner)
{
    for (const char* reading : {"I recieve", "I rec", "I receive", "I receive "})
        learner.observe(reading);
}

} // namespace

std::vector<std::string> seeds()
{
    loop();
    const auto file = scratch() / "seed-corrections.json";
    std::filesystem::remove(file);
    std::vector<std::string> out;
    CorrectionLearner learner(file);
    fuzz::learnOne(learner);
    out.push_back(AtomicFile::read(file, CorrectionLearner::kMaxFileBytes).bytes);
    for (const char* reading : {"the caf\xC3\xA9", "the ca", "the cafe\xCC\x81", "the cafe\xCC\x81 "})
        learner.observe(reading);
    fuzz::learnOne(learner);
    out.push_back(AtomicFile::read(file, CorrectionLearner::kMaxFileBytes).bytes);
    out.push_back("{}");
    return out;
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    fuzz::loop();
    const auto file = fuzz::freshFolder("corrections") / "corrections.json";
    AtomicFile::atomicWrite(file, fuzz::asText(data, size));
    CorrectionLearner learner(file);
    if (!std::filesystem::exists(file))
        return 0; // refused and set aside
    const CorrectionLearner::Map loaded = learner.map();
    for (const auto& [wrong, entry] : loaded)
        (void)learner.correction(wrong);
    (void)learner.hint("I recie");
    fuzz::learnOne(learner);
    CorrectionLearner reloaded(file);
    VELN_FUZZ_CHECK(reloaded.map() == learner.map());
    VELN_FUZZ_CHECK(learner.map().count("recieve") == 1);
    for (const auto& [wrong, entry] : loaded) {
        if (wrong != "recieve" && learner.map().size() <= CorrectionLearner::kMaxEntries
            && loaded.size() < CorrectionLearner::kMaxEntries)
            VELN_FUZZ_CHECK(learner.map().count(wrong) == 1);
    }
    return 0;
}
