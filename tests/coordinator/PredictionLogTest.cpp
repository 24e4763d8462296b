#include "coordinator/PredictionLog.h"

#include "base/Text.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(PredictionLogTest, KeepsTheNewest100AndCutsTheTypedText)
{
    test::TestLoop t;
    PredictionLog log;
    for (int i = 0; i < 101; ++i)
        log.add(PredictionLog::Record::make("com.apple.mail", std::to_string(i), "", "", "Veln Zuvo · Balanced", i));
    ASSERT_EQ(log.records().size(), 100u);
    EXPECT_EQ(log.records().front().typed, "1");
    EXPECT_EQ(log.records().back().ms, 100);

    std::string typed;
    for (int i = 0; i < 80; ++i)
        typed += i % 2 ? "é" : "👍🏽";
    t.clock->setWall(WallTime(std::chrono::seconds(1767603600)));
    const auto r = PredictionLog::Record::make("com.apple.mail", typed, "the whole brief", "see you", "Veln Varo · Sharper", 42);
    EXPECT_EQ(r.typed, text::graphemeSuffix(typed, 60));
    EXPECT_EQ(text::graphemeCount(r.typed), 60u);
    EXPECT_EQ(r.brief, "the whole brief");
    EXPECT_EQ(r.at, WallTime(std::chrono::seconds(1767603600)));
    EXPECT_FALSE(r.id.empty());
}

} // namespace
} // namespace veln
