#include "platform/x11/GlibPump.h"

#include "support/TestLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace veln::x11 {
namespace {

// D-Bus replies and idle callbacks are attached to GLib's context from the bus's own thread,
// where no descriptor of an application shows them: the pump must still wake up and run them.
TEST(GlibPumpTest, SourcesAttachedFromAnotherThreadRunOnMain)
{
    test::TestLoop loop;
    GlibPump pump;
    struct Ran {
        std::atomic<bool> done{false};
        std::thread::id on;
    } ran;
    std::thread other([&ran] {
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* r = static_cast<Ran*>(data);
                r->on = std::this_thread::get_id();
                r->done = true;
                return G_SOURCE_REMOVE;
            },
            &ran);
    });
    other.join();
    ASSERT_TRUE(loop.loop.runUntil([&] { return ran.done.load(); }, Millis(5000)));
    EXPECT_EQ(ran.on, std::this_thread::get_id());
}

} // namespace
} // namespace veln::x11
