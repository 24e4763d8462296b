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

    // The one node whose id ends in "/<path>" (ids are the slots from the root down).
    static std::string idOf(ViewDriver& w, const std::string& path)
    {
        std::vector<std::string> found;
        std::function<void(const Node&)> walk = [&](const Node& node) {
            if (node.id == path || (node.id.size() > path.size() && node.id.ends_with("/" + path)))
                found.push_back(node.id);
            for (const Node& child : node.children)
                walk(child);
        };
        walk(w.tree());
        if (found.size() != 1)
            throw std::runtime_error("expected one node at \"" + path + "\", found " + std::to_string(found.size()));
        return found.front();
    }
    static ViewDriver::Handle at(ViewDriver& w, const std::string& path) { return w.find(byId(idOf(w, path))); }
    static bool has(ViewDriver& w, const std::string& path)
    {
        try {
            idOf(w, path);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
};

} // namespace veln::ui::test
