#include "state/RuntimeStatus.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventSystem.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace veln {
namespace {

using State = RuntimeStatus::ModelState;

class RuntimeStatusTest : public ::testing::Test {
protected:
    void SetUp() override { RuntimeStatus::resetShared(); }
    void TearDown() override { RuntimeStatus::resetShared(); }

    sim::Desktop& desktop() { return *sim::SimPlatform::current().desktop; }

    test::TestLoop t;
    ScopedPlatform platform{sim::SimPlatform::make()};
};

TEST_F(RuntimeStatusTest, StartsIdleWithEmptySlotsAndThePermissionFlagsOfTheSystem)
{
    struct Case {
        const char* name;
        bool trusted;
        bool listen;
    };
    const Case cases[] = {
        {"both granted", true, true},
        {"accessibility missing", false, true},
        {"input monitoring missing", true, false},
        {"neither", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop().setTrusted(c.trusted);
        desktop().events()->setListenAccess(c.listen);
        RuntimeStatus::resetShared();
        auto& s = RuntimeStatus::shared();
        EXPECT_EQ(s.modelState(), State::idle());
        EXPECT_EQ(s.activeModel(), std::nullopt);
        EXPECT_EQ(s.downloadProgress(), 0.0);
        EXPECT_EQ(s.accessibilityGranted(), c.trusted);
        EXPECT_EQ(s.inputMonitoringGranted(), c.listen);
        EXPECT_EQ(s.lastSuggestion(), "");
        EXPECT_EQ(s.lastFrontApp(), std::nullopt);
        EXPECT_FALSE(s.benchmarkRunning());
        EXPECT_EQ(s.lastBenchmark(), std::nullopt);
        EXPECT_FALSE(s.runBenchmark);
        EXPECT_FALSE(s.captureScreenNow);
        EXPECT_EQ(s.modelStateText(), "not loaded");
    }
}

TEST_F(RuntimeStatusTest, ModelStateTextForEveryState)
{
    struct Case {
        const char* name;
        State state;
        double progress;
        const char* text;
    };
    const Case cases[] = {
        {"idle", State::idle(), 0.7, "not loaded"},
        {"download start", State::downloading(), 0.0, "downloading 0%"},
        {"download done", State::downloading(), 1.0, "downloading 100%"},
        {"half rounds away from zero", State::downloading(), 0.125, "downloading 13%"},
        {"below half rounds down", State::downloading(), 0.124, "downloading 12%"},
        {"not a number shows zero", State::downloading(), std::nan(""), "downloading 0%"},
        {"loading", State::loading(), 0.3, "loading\xE2\x80\xA6"},
        {"ready", State::ready(), 1.0, "ready"},
        {"error with its message unchanged", State::error("  model file missing\n"), 0.0,
         "error:   model file missing\n"},
        {"error with an empty message", State::error(""), 0.0, "error: "},
    };
    auto& s = RuntimeStatus::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.modelState = c.state;
        s.downloadProgress = c.progress;
        EXPECT_EQ(s.modelStateText(), c.text);
    }
}

TEST_F(RuntimeStatusTest, ModelStatesAreEqualByCaseAndErrorsByMessage)
{
    struct Case {
        const char* name;
        State a;
        State b;
        bool equal;
    };
    const Case cases[] = {
        {"same error message", State::error("x"), State::error("x"), true},
        {"different error messages", State::error("x"), State::error("y"), false},
        {"empty and non-empty message", State::error(""), State::error("x"), false},
        {"idle and loading", State::idle(), State::loading(), false},
        {"ready and ready", State::ready(), State::ready(), true},
        {"error and idle", State::error(""), State::idle(), false},
        {"default is idle", State(), State::idle(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
    }
}

TEST_F(RuntimeStatusTest, RequestingAccessibilityPromptsAndOnlyALaterRefreshSeesTheTrust)
{
    desktop().setTrusted(false);
    auto& s = RuntimeStatus::shared();
    std::vector<bool> seen;
    auto sub = s.accessibilityGranted.subscribe([&](const bool& v) { seen.push_back(v); });

    s.requestAccessibility();
    EXPECT_EQ(desktop().simAccessibility()->trustPrompts(), 1);
    EXPECT_FALSE(s.accessibilityGranted());

    desktop().setTrusted(true); // the user grants it in the system settings
    EXPECT_FALSE(s.accessibilityGranted()) << "nothing changes until the flags are read again";
    s.refreshPermissions();
    EXPECT_TRUE(s.accessibilityGranted());
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));

    s.requestAccessibility();
    EXPECT_EQ(desktop().simAccessibility()->trustPrompts(), 1) << "no prompt once trusted";
}

TEST_F(RuntimeStatusTest, InputMonitoringIsOnlyReadNeverRequested)
{
    desktop().events()->setListenAccess(false);
    auto& s = RuntimeStatus::shared();
    EXPECT_FALSE(s.inputMonitoringGranted());
    desktop().events()->setListenAccess(true);
    s.refreshPermissions();
    EXPECT_TRUE(s.inputMonitoringGranted());
}

TEST_F(RuntimeStatusTest, ActionSlotsRunWhatTheCoordinatorInstalled)
{
    auto& s = RuntimeStatus::shared();
    int benchmarks = 0, captures = 0;
    s.runBenchmark = [&] { ++benchmarks; };
    s.captureScreenNow = [&] { ++captures; };
    s.runBenchmark();
    s.captureScreenNow();
    s.captureScreenNow();
    EXPECT_EQ(benchmarks, 1);
    EXPECT_EQ(captures, 2);
    RuntimeStatus::resetShared();
    EXPECT_FALSE(RuntimeStatus::shared().runBenchmark) << "a fresh status has empty slots";
}

} // namespace
} // namespace veln
