// The small parts the harness runs share: reading numbers and lists from the environment, the
// progress meter, the private scratch folder.
#include "eval/EnvValue.h"
#include "eval/ProgressMeter.h"
#include "eval/ScratchFolder.h"

#include "base/Environment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

TEST(EnvValueTest, IntegersDecimalsAndLists)
{
    struct IntegerCase {
        std::string value;
        std::optional<std::int64_t> expected;
    };
    const IntegerCase integers[] = {
        {"12", 12}, {"+7", 7}, {"-3", -3}, {"0", 0}, {"", std::nullopt}, {" 5", std::nullopt}, {"5 ", std::nullopt},
        {"+", std::nullopt}, {"1.0", std::nullopt}, {"abc", std::nullopt}, {"9223372036854775808", std::nullopt},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EnvValue::integer(c.value), c.expected);
    }

    struct DecimalCase {
        std::string value;
        std::optional<double> expected;
    };
    const DecimalCase decimals[] = {
        {"0.45", 0.45}, {"1.5", 1.5}, {"+0.2", 0.2}, {"-1", -1}, {".5", 0.5}, {"5.", 5.0}, {"1e-1", 0.1},
        {"2E2", 200}, {"", std::nullopt}, {".", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt},
        {"1,5", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt},
        {"1e", std::nullopt}, {"0x1p3", std::nullopt},
    };
    for (const auto& c : decimals) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EnvValue::decimal(c.value), c.expected);
    }

    EXPECT_EQ(EnvValue::commaList(" zuvo , ,varo,\t drume\t,"), (std::vector<std::string>{"zuvo", "varo", "drume"}));
    EXPECT_EQ(EnvValue::commaList("a\n, b"), (std::vector<std::string>{"a\n", "b"})) << "line breaks are not trimmed";
    EXPECT_EQ(EnvValue::commaList(""), (std::vector<std::string>{}));

    EXPECT_EQ(EnvValue::shortest(0.45), "0.45");
    EXPECT_EQ(EnvValue::shortest(1.5), "1.5");
    EXPECT_EQ(EnvValue::shortest(0.1 + 0.2), "0.30000000000000004");
}

TEST(ProgressMeterTest, DoneTotalElapsedAndTimeLeftAboutOnceASecond)
{
    VirtualClock clock;
    std::ostringstream err;
    ProgressMeter meter("EVAL zuvo", 6, err, clock);
    const std::vector<int> stepMillis = {1000, 300, 300, 500, 2000, 100};
    for (const int ms : stepMillis) {
        clock.advance(std::chrono::milliseconds(ms));
        meter.advance();
    }
    EXPECT_EQ(err.str(), "EVAL zuvo 1/6 \xC2\xB7 0:01 elapsed \xC2\xB7 ~0:05 left\n"
                         "EVAL zuvo 4/6 \xC2\xB7 0:02 elapsed \xC2\xB7 ~0:01 left\n"
                         "EVAL zuvo 5/6 \xC2\xB7 0:04 elapsed \xC2\xB7 ~0:00 left\n"
                         "EVAL zuvo 6/6 \xC2\xB7 0:04 elapsed\n");
    EXPECT_EQ(ProgressMeter::duration(Millis(3'725'000)), "1:02:05");
    EXPECT_EQ(ProgressMeter::duration(Millis(59'999)), "0:59");
}

TEST(ScratchFolderTest, PrivateAndGoneWithItsOwner)
{
    test::TempDir temp;
    Environment::Override env({{"TMPDIR", temp.path().string()}});
    std::filesystem::path kept;
    {
        auto folder = ScratchFolder::create("veln-test-");
        ASSERT_TRUE(folder);
        kept = folder->path();
        EXPECT_EQ(kept.parent_path(), temp.path());
        EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        std::ofstream(kept / "pt-1.json") << "{}";
        auto moved = std::move(*folder);
        EXPECT_EQ(moved.path(), kept);
    }
    EXPECT_FALSE(std::filesystem::exists(kept));

    std::ofstream(temp.path() / "file") << "x";
    Environment::Override notAFolder({{"TMPDIR", (temp.path() / "file").string()}});
    std::string error;
    EXPECT_FALSE(ScratchFolder::create("veln-test-", &error));
    EXPECT_NE(error.find("cannot make a private folder under "), std::string::npos) << error;
}

} // namespace
} // namespace veln
