// A virtual-clock loop, a simulated platform (its defaults tool missing until a test scripts it)
// and a driver on a fresh control panel, for the control-panel tests.
#pragma once

#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ScriptedProcessRunner.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimPlatform.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"
#include "support/ViewPaths.h"
#include "ui/kit/ViewDriver.h"
#include "ui/panel/ControlPanelView.h"
#include "ui/panel/SystemTextSuggestions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace veln::ui::test {

struct PanelFixture : testing::Test {
    veln::test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> platform = sim::SimPlatform::make();
    ScopedPlatform p{platform};

    ~PanelFixture() override
    {
        settleTools();
        t.loop.runPending();
        veln::test::resetSharedInstances();
    }

    sim::Desktop& desktop() { return *platform->desktop; }
    sim::ScriptedProcessRunner& processes() { return static_cast<sim::ScriptedProcessRunner&>(*platform->processes); }
    SettingsStore& settings() { return SettingsStore::shared(); }
    RuntimeStatus& status() { return RuntimeStatus::shared(); }

    // The defaults tool as the system would answer for a stored value: its type line ("boolean",
    // "string") and its printed value.
    void defaultsHolds(std::string type, std::string value)
    {
        processes().on(SystemTextSuggestions::tool, [type, value](const ProcessRequest& request) {
            ProcessResult result;
            result.exitCode = 0;
            if (request.arguments.at(0) == "read-type")
                result.standardOutput = "Type is " + type + "\n";
            else if (request.arguments.at(0) == "read")
                result.standardOutput = value + "\n";
            return result;
        });
    }

    // Waits (in real time, on the worker) until the defaults tool's runs have answered on the loop.
    void settleTools()
    {
        if (!SystemTextSuggestions::shared().busy())
            return;
        t.loop.runUntil([] { return !SystemTextSuggestions::shared().busy(); });
    }

    // Opens a panel and lets its first reads answer.
    std::unique_ptr<ViewDriver> open()
    {
        auto driver = std::make_unique<ViewDriver>(ControlPanelView::make());
        settle(*driver);
        return driver;
    }
    void settle(ViewDriver& w)
    {
        w.settle();
        settleTools();
        w.settle();
    }

    // Node lookup by the tail of the id, shared with the other view tests.
    static std::string idOf(ViewDriver& w, const std::string& path) { return test::idOf(w, path); }
    static ViewDriver::Handle at(ViewDriver& w, const std::string& path) { return test::at(w, path); }
    static bool has(ViewDriver& w, const std::string& path) { return test::has(w, path); }
};

} // namespace veln::ui::test
