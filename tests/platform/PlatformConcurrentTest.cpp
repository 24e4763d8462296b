#include "platform/Platform.h"

#include "platform/SystemLog.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace veln {
namespace {

// Worker threads write to the system log (and so read the installed bundle) while main swaps
// bundles, as tests do between cases: every write lands in a whole bundle, none in one being
// destroyed, and none is lost.
TEST(PlatformConcurrentTest, SwappingTheBundleWhileWorkersWriteLosesNothing)
{
    std::vector<std::shared_ptr<sim::SimPlatform>> bundles{sim::SimPlatform::make()};
    ScopedPlatform outer(bundles.front());
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> written{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                tarnoLog(LogLevel::info, "from a worker", LogPrivacy::publicText);
                ++written;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        bundles.push_back(sim::SimPlatform::make());
        ScopedPlatform scoped(bundles.back());
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();

    std::size_t received = 0;
    for (const auto& bundle : bundles)
        received += static_cast<sim::CapturedSystemLog&>(*bundle->systemLog).entries().size();
    EXPECT_EQ(received, written.load());
}

} // namespace
} // namespace veln
