// The defaults file from any bytes, with the settings store on top. Properties: what loads is
// written back as a file that loads to the same values; the per-day word counts the store writes
// read back to the same totals.
#include "FuzzTarget.h"

#include "base/AtomicFile.h"
#include "platform/linux/JsonFileDefaultsStore.h"
#include "state/SettingsStore.h"

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    loop();
    const auto file = freshFolder("seed-defaults") / "defaults.json";
    auto defaults = std::make_shared<linux_platform::JsonFileDefaultsStore>(file);
    std::vector<std::string> out;
    {
        SettingsStore settings(defaults, nullptr, LocalCalendar(2));
        settings.model = ModelChoice::varo;
        settings.disabledApps = {"com.example.Bank", "org.keepassxc.KeePassXC"};
        settings.userProfile = "I'm called Tovi \xE2\x80\x94 I manage harbour projects\n\"quoted\"";
        settings.forcePredictModifiers = 0x100000;
        settings.addWordsSaved(12);
        (void)settings.installID();
        out.push_back(AtomicFile::read(file, linux_platform::JsonFileDefaultsStore::kMaxFileBytes).bytes);
    }
    out.push_back("{\"dailyWords\":\"{\\\"0028-15-02\\\":7,\\\"junk\\\":3,\\\"2026-01-05\\\":9223372036854775807}\","
                  "\"wordsSaved\":1234,\"model\":\"drume\",\"useActivityContext\":\"yes\"}");
    return out;
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    fuzz::loop();
    const auto file = fuzz::freshFolder("defaults") / "defaults.json";
    AtomicFile::atomicWrite(file, fuzz::asText(data, size));
    auto defaults = std::make_shared<linux_platform::JsonFileDefaultsStore>(file);
    SettingsStore settings(defaults, nullptr, LocalCalendar(2));
    settings.recompute();
    settings.addWordsSaved(1);
    if (defaults->lastWriteFailure())
        return 0;

    // Everything in memory is what the file now holds, and another store on it agrees.
    auto reopened = std::make_shared<linux_platform::JsonFileDefaultsStore>(file);
    VELN_FUZZ_CHECK(reopened->keys() == defaults->keys());
    for (const auto& key : defaults->keys())
        VELN_FUZZ_CHECK(reopened->get(key) == defaults->get(key));
    SettingsStore again(reopened, nullptr, LocalCalendar(2));
    VELN_FUZZ_CHECK(again.wordsSaved() == settings.wordsSaved());
    VELN_FUZZ_CHECK(again.wordsToday() == settings.wordsToday());
    VELN_FUZZ_CHECK(again.model() == settings.model());
    VELN_FUZZ_CHECK(again.userProfile() == settings.userProfile());
    return 0;
}
