#include "base/DebugLog.h"

#include "base/Environment.h"
#include "support/CapturedMirror.h"
#include "support/ScopedTimeZone.h"
#include "support/StderrCapture.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace veln {
namespace {

using namespace std::chrono_literals;

using Env = std::map<std::string, std::string>;

constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetTarnoDebugEnabled();
        DebugLog::resetShared();
    }
    void TearDown() override
    {
        t.loop.runPending();
        DebugLog::resetShared();
        resetTarnoDebugEnabled();
    }

    const std::vector<std::string>& lines() { return DebugLog::shared().lines(); }
    std::vector<std::string> mirrored() { return mirror.lines(); }

    test::TestLoop t;
    test::CapturedMirror mirror;
    test::ScopedTimeZone tz{"UTC0"};
    Environment::Override env{Env{}};
};

TEST_F(DebugLogTest, StampIsLocalWallTimeWithTruncatedMilliseconds)
{
    struct Case {
        const char* name;
        const char* tz;
        WallTime moment;
        const char* expected;
    };
    // 2026-01-05 09:00:00 UTC and 2026-07-05 09:00:00 UTC.
    const WallTime winter{std::chrono::seconds(1767603600)};
    const WallTime summer{std::chrono::seconds(1783242000)};
    const Case cases[] = {
        {"utc on the second", "UTC0", winter, "09:00:00.000"},
        {"milliseconds are cut, not rounded", "UTC0", winter + 1999us, "09:00:00.001"},
        {"last millisecond of the day", "UTC0", winter + 15h - 1ms, "23:59:59.999"},
        {"midnight reads 00", "UTC0", winter + 15h, "00:00:00.000"},
        {"winter offset of the zone", kBerlin, winter + 1234ms, "10:00:01.234"},
        {"summer offset of the zone", kBerlin, summer, "11:00:00.000"},
        {"negative offset crosses back a day", "EST5EDT,M3.2.0,M11.1.0", winter - 9h, "19:00:00.000"},
        {"before 1970 still stamps", "UTC0", WallTime(-1500ms), "23:59:58.500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedTimeZone zone(c.tz);
        EXPECT_EQ(DebugLog::stamp(c.moment), c.expected);
    }
}

TEST_F(DebugLogTest, LineIsStampTwoSpacesAndTheMessageUnchanged)
{
    struct Case {
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"plain", "focus: com.apple.mail"},
        {"surrounding blanks are kept", "  padded  "},
        {"embedded newline stays in one entry", "first\nsecond"},
        {"empty message", ""},
        {"utf-8 untouched", "caf\xC3\xA9 \xE2\x80\x94 ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugLog::shared().clear();
        logLine(c.message);
        t.loop.runPending();
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0], "09:00:00.000  " + c.message);
    }
}

TEST_F(DebugLogTest, KeepsTheNewest400LinesDroppingTheOldest)
{
    for (int i = 0; i < 401; ++i)
        logLine("line " + std::to_string(i));
    t.loop.runPending();
    ASSERT_EQ(lines().size(), DebugLog::cap);
    EXPECT_EQ(DebugLog::cap, 400u);
    EXPECT_EQ(lines().front(), "09:00:00.000  line 1");
    EXPECT_EQ(lines().back(), "09:00:00.000  line 400");

    for (int i = 401; i < 1000; ++i)
        logLine("line " + std::to_string(i));
    t.loop.runPending();
    ASSERT_EQ(lines().size(), 400u);
    EXPECT_EQ(lines().front(), "09:00:00.000  line 600");
}

TEST_F(DebugLogTest, LineIsStampedWhenMainRunsItNotWhenWritten)
{
    std::thread writer([] { logLine("from a worker"); });
    writer.join();
    EXPECT_TRUE(lines().empty()) << "the line must wait for the main loop";

    t.clock->advance(2500ms);
    t.loop.runPending();
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0], "09:00:02.500  from a worker");
}

TEST_F(DebugLogTest, AppendOnTheInstanceIsDeferredAndDroppedOnceTheLogIsGone)
{
    DebugLog::shared().append("kept");
    EXPECT_TRUE(lines().empty());
    t.loop.runPending();
    EXPECT_EQ(lines(), (std::vector<std::string>{"09:00:00.000  kept"}));

    DebugLog::shared().append("late");
    DebugLog::resetShared();
    t.loop.runPending();
    EXPECT_TRUE(lines().empty()) << "a fresh log must not receive a line meant for the old one";
}

TEST_F(DebugLogTest, ObserversSeeEachAppendAndClearEmptiesTheLog)
{
    std::vector<std::size_t> sizes;
    auto sub = DebugLog::shared().lines.subscribe(
        [&](const std::vector<std::string>& v) { sizes.push_back(v.size()); });
    logLine("a");
    logLine("b");
    t.loop.runPending();
    EXPECT_EQ(DebugLog::shared().joined(), "09:00:00.000  a\n09:00:00.000  b");
    DebugLog::shared().clear();
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(DebugLog::shared().joined(), "");
}

TEST_F(DebugLogTest, MirrorsFollowPresenceOfTheDebugTapVariable)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        bool mirrored;
    };
    const Case cases[] = {
        {"absent", {}, false},
        {"empty value counts as present", {{"TARNO_DEBUG_TAP", ""}}, true},
        {"any value", {{"TARNO_DEBUG_TAP", "0"}}, true},
        {"a similar name does not count", {{"TARNO_DEBUG", "1"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirror.clear();
        resetTarnoDebugEnabled();
        Environment::Override scoped(c.environment);

        test::StderrCapture err;
        ASSERT_TRUE(err.ok());
        logLine("typed secret text");
        const std::string written = err.finish();
        t.loop.runPending();

        EXPECT_EQ(tarnoDebugEnabled(), c.mirrored);
        EXPECT_EQ(DebugLog::shared().lines().back(), "09:00:00.000  typed secret text");
        const auto entries = mirror.lines();
        if (!c.mirrored) {
            EXPECT_TRUE(entries.empty());
            EXPECT_EQ(written, "");
            continue;
        }
        EXPECT_EQ(entries, std::vector<std::string>{"typed secret text"});
        EXPECT_EQ(written, "TARNO: typed secret text\n");
    }
}

TEST_F(DebugLogTest, DebugTapIsReadOnceSoLaterEnvironmentChangesDoNothing)
{
    {
        Environment::Override on(Env{{"TARNO_DEBUG_TAP", ""}});
        logLine("first");
    }
    Environment::Override off(Env{});
    test::StderrCapture err;
    logLine("second");
    EXPECT_EQ(err.finish(), "TARNO: second\n");
    EXPECT_EQ(mirrored().size(), 2u);
}

TEST_F(DebugLogTest, BrokenStandardErrorDoesNotStopTheProgram)
{
    Environment::Override on(Env{{"TARNO_DEBUG_TAP", "1"}});
    {
        test::StderrCapture broken(test::StderrCapture::Mode::broken);
        ASSERT_TRUE(broken.ok());
        logLine("into a closed pipe");
        logLine("and again");
    }
    t.loop.runPending();
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(mirrored().size(), 2u);
}

TEST(DebugLogWithoutLoopTest, LogLineWithoutMainLoopStillMirrorsAndDoesNotAbort)
{
    ASSERT_EQ(MainLoop::installed(), nullptr);
    test::CapturedMirror mirror;
    Environment::Override on(Env{{"TARNO_DEBUG_TAP", ""}});
    resetTarnoDebugEnabled();
    test::StderrCapture err;
    logLine("early");
    EXPECT_EQ(err.finish(), "TARNO: early\n");
    EXPECT_EQ(mirror.lines(), std::vector<std::string>{"early"});
    resetTarnoDebugEnabled();
}

} // namespace
} // namespace veln
