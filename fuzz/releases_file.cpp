// The bundle's "releases.json" from any bytes. Properties: whatever notes are chosen hold valid
// UTF-8 within the file's bounds; a file that decodes writes back to JSON that decodes to the same
// releases; the running version's own entry is the one chosen, else the first, else the fallback.
#include "FuzzTarget.h"

#include "base/Text.h"
#include "ui/whatsnew/ReleaseNotes.h"

#include <nlohmann/json.hpp>

namespace veln::fuzz {

namespace {

nlohmann::json encode(const std::vector<ReleaseNotes>& releases)
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : releases)
        out.push_back({{"version", r.version}, {"date", r.date}, {"tag", r.tag}, {"headline", r.headline}, {"items", r.items}});
    return out;
}

bool withinBounds(const ReleaseNotes& notes)
{
    auto ok = [](const std::string& s) { return s.size() <= ReleaseNotes::maxTextBytes && text::isValidUtf8(s); };
    if (!ok(notes.version) || !ok(notes.date) || !ok(notes.tag) || !ok(notes.headline))
        return false;
    if (notes.items.size() > ReleaseNotes::maxItems)
        return false;
    for (const auto& item : notes.items) {
        if (!ok(item))
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> seeds()
{
    const std::vector<ReleaseNotes> releases{
        {"0.1.0", "2026-12-17", "beta", "Ghost text that follows the caret", {"Tab takes the next word", "Right arrow takes it all"}},
        {"0.0.9", "2026-11-30", "beta", "Faster \xE2\x80\x94 and quieter", {}},
    };
    return {encode(releases).dump(2), encode({releases.front()}).dump(), "[]",
            R"([{"version":"0.1.0","date":"x","tag":"beta","headline":"h","items":[1]}])"};
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string bytes(fuzz::asText(data, size));
    const auto releases = ReleaseNotes::decodeAll(bytes);
    const std::string version = releases && !releases->empty() ? releases->back().version : "0.1.0";
    const ReleaseNotes chosen = ReleaseNotes::choose(bytes, version);
    VELN_FUZZ_CHECK(fuzz::withinBounds(chosen));
    if (!releases || releases->empty()) {
        VELN_FUZZ_CHECK(chosen == ReleaseNotes::fallback(version));
        return 0;
    }
    for (const auto& r : *releases)
        VELN_FUZZ_CHECK(fuzz::withinBounds(r));
    // The running version's entry: the first one carrying it.
    for (const auto& r : *releases) {
        if (r.version == version) {
            VELN_FUZZ_CHECK(chosen == r);
            break;
        }
    }
    const auto again = ReleaseNotes::decodeAll(fuzz::encode(*releases).dump());
    VELN_FUZZ_CHECK(again && *again == *releases);
    return 0;
}
