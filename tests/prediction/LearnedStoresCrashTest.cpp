// "ngram.json" and "corrections.json" under crash injection: a process killed at any moment of a
// save leaves a file that loads, holding the model before that save or after it, and the next load
// leaves no temporary file behind.
#include "prediction/CorrectionLearner.h"
#include "prediction/NgramModel.h"

#include "base/Environment.h"
#include "support/CrashInjection.h"
#include "support/SharedInstances.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

class LearnedStoresCrashTest : public ::testing::Test {
protected:
    ~LearnedStoresCrashTest() override { test::resetSharedInstances(); }

    void expectOnlyTheFile(const std::filesystem::path& file)
    {
        EXPECT_TRUE(test::leftoverTemporaries(file).empty());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE(name == file.filename() || entry.is_directory()) << name << ": nothing set aside or left over";
        }
    }

    test::TempDir dir;
    test::TestLoop loop;
    Environment::Override home{{{"XDG_DATA_HOME", dir.path().string()}, {"XDG_STATE_HOME", dir.path().string()}}};
    std::mt19937 random{20260105};
};

std::int64_t countOf(const NgramModel& model, const std::string& word)
{
    const auto table = model.grams().find("");
    if (table == model.grams().end())
        return 0;
    const auto entry = table->second.find(word);
    return entry == table->second.end() ? 0 : entry->second;
}

TEST_F(LearnedStoresCrashTest, NgramModel)
{
    if (const auto reason = test::whyForkingIsUnsound())
        GTEST_SKIP() << *reason;
    const auto file = dir / "ngram.json";
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t start = countOf(NgramModel(file), "harbour");
        const auto kill = test::killWhileSaving(
            [&](const auto& saved) {
                NgramModel model(file);
                std::string words;
                for (std::int64_t n = 1;; ++n) {
                    // Every acceptance saves at once; the other words change the file's size.
                    words += " w" + std::to_string(n);
                    model.learnAccepted("harbour" + words, "");
                    saved(n);
                }
            },
            1 + round % 4, random);
        EXPECT_TRUE(kill.killedWhileSaving);

        NgramModel reloaded(file);
        const std::int64_t count = countOf(reloaded, "harbour");
        EXPECT_TRUE(count == start + 2 * kill.lastSaved || count == start + 2 * (kill.lastSaved + 1))
            << count << " after " << start << " + 2 x " << kill.lastSaved;
        expectOnlyTheFile(file);
    }
}

TEST_F(LearnedStoresCrashTest, CorrectionLearner)
{
    if (const auto reason = test::whyForkingIsUnsound())
        GTEST_SKIP() << *reason;
    const auto file = dir / "corrections.json";
    auto countOfCorrection = [&] {
        CorrectionLearner learner(file);
        const auto entry = learner.map().find("recieve");
        return entry == learner.map().end() ? std::int64_t(0) : entry->second.count;
    };
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        const std::int64_t start = countOfCorrection();
        const auto kill = test::killWhileSaving(
            [&](const auto& saved) {
                CorrectionLearner learner(file);
                for (std::int64_t n = 1;; ++n) {
                    // Typed "recieve", deleted back to "rec", typed "receive": learned once more.
                    for (const char* reading : {"I recieve", "I rec", "I receive", "I receive "})
                        learner.observe(reading);
                    saved(n);
                }
            },
            1 + round % 4, random);
        EXPECT_TRUE(kill.killedWhileSaving);

        const std::int64_t count = countOfCorrection();
        EXPECT_TRUE(count == start + kill.lastSaved || count == start + kill.lastSaved + 1)
            << count << " after " << start << " + " << kill.lastSaved;
        expectOnlyTheFile(file);
    }
}

} // namespace
} // namespace veln
