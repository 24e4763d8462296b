// "events.jsonl" under crash injection: a process killed at any moment of an append or of the
// compacting rewrite at load leaves a file that loads, holding the events before that write or
// after it, and the next load leaves no temporary file behind.
#include "context/BehaviorStore.h"

#include "StoreFixture.h"
#include "base/AtomicFile.h"
#include "support/CrashInjection.h"

namespace veln {
namespace {

class BehaviorStoreCrashTest : public test::StoreFixture {};

TEST_F(BehaviorStoreCrashTest, AKillDuringAWriteLeavesTheEventsBeforeOrAfterIt)
{
    if (const auto reason = test::whyForkingIsUnsound())
        GTEST_SKIP() << *reason;
    std::mt19937 random(20260105);
    const auto file = eventsFile();
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const std::size_t start = BehaviorStore(file).events.get().size();
        const auto kill = test::killWhileSaving(
            [&](const auto& saved) {
                for (std::int64_t n = 1;; ++n) {
                    // Each turn loads, which compacts the file (a rewrite through a temporary file, as the
                    // line left broken by the turn before asks for), and appends one event.
                    BehaviorStore store(file);
                    store.log(BehaviorEvent::Kind::appFocus, "com.example.app",
                              "event " + std::to_string(round) + "." + std::to_string(n) + std::string(n % 7 * 50, '.'));
                    AtomicFile::appendSecure(file, "{\"a line that is no event\"");
                    saved(n);
                }
            },
            1 + round % 4, random);
        EXPECT_TRUE(kill.killedWhileSaving);

        const auto events = BehaviorStore(file).events.get();
        const auto lastSaved = static_cast<std::size_t>(kill.lastSaved);
        EXPECT_TRUE(events.size() == start + lastSaved || events.size() == start + lastSaved + 1)
            << events.size() << " after " << start << " + " << lastSaved;
        EXPECT_TRUE(test::leftoverTemporaries(file).empty());
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            EXPECT_EQ(entry.path().filename(), "events.jsonl") << "nothing set aside, nothing left over";
    }
}

} // namespace
} // namespace veln
