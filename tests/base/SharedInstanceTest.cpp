#include "base/SharedInstance.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

std::vector<std::string> g_events;

struct Recorder {
    explicit Recorder(std::string n) : name(std::move(n)) { g_events.push_back("make " + name); }
    ~Recorder() { g_events.push_back("drop " + name); }
    std::string name;
};

SharedInstance<Recorder> g_first;
SharedInstance<Recorder> g_second;
SharedInstance<Recorder> g_late;

TEST(SharedInstanceTest, ResetAllDropsEveryInstanceNewestFirstAndThenMakesFreshOnes)
{
    test::TestLoop t;
    SharedInstances::resetAll();
    g_events.clear();

    Recorder& first = g_first.get([] { return std::make_unique<Recorder>("first"); });
    EXPECT_EQ(&first, &g_first.get([] { return std::make_unique<Recorder>("never"); })) << "made once";
    g_second.get([] { return std::make_unique<Recorder>("second"); });
    SharedInstances::resetAll();
    EXPECT_EQ(g_first.existing(), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"make first", "make second", "drop second", "drop first"}));

    g_events.clear();
    g_first.get([] { return std::make_unique<Recorder>("again"); });
    g_first.reset();
    SharedInstances::resetAll();
    EXPECT_EQ(g_events, (std::vector<std::string>{"make again", "drop again"})) << "a reset slot is forgotten";
}

// A store whose destructor asks for another shared instance (it logs, say): that one goes too.
struct NeedsAnother {
    ~NeedsAnother() { g_late.get([] { return std::make_unique<Recorder>("late"); }); }
};
SharedInstance<NeedsAnother> g_needsAnother;

TEST(SharedInstanceTest, AnInstanceMadeWhileResettingIsDroppedToo)
{
    test::TestLoop t;
    SharedInstances::resetAll();
    g_events.clear();
    g_needsAnother.get([] { return std::make_unique<NeedsAnother>(); });
    SharedInstances::resetAll();
    EXPECT_EQ(g_late.existing(), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"make late", "drop late"}));
}

} // namespace
} // namespace veln
