#include "platform/linux/TerminationSignals.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <csignal>

namespace veln {
namespace {

TEST(TerminationSignalsTest, SigtermAndSigintReachTheMainLoopAsOneCallEach)
{
    test::TestLoop t;
    int calls = 0;
    {
        linux_platform::TerminationSignals signals([&] { ++calls; });
        ASSERT_TRUE(signals.isActive());
        std::raise(SIGTERM);
        ASSERT_TRUE(t.loop.runUntil([&] { return calls == 1; }, Millis(5000))) << "SIGTERM never reached main";
        std::raise(SIGINT);
        ASSERT_TRUE(t.loop.runUntil([&] { return calls == 2; }, Millis(5000))) << "SIGINT never reached main";
    }
    // After the watcher is gone the default disposition is back.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace veln
