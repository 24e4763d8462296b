// A simulated desktop with one note-taking app in front, one window and one focused text field,
// plus helpers to read the diagnostic log. Shared by the capture tests.
#pragma once

#include "base/DebugLog.h"
#include "capture/AXProcessActivator.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventSystem.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veln::test {

class CaptureFixture : public ::testing::Test {
protected:
    CaptureFixture()
        : platform(sim::SimPlatform::make())
        , scoped(platform)
        , desktop(*platform->desktop)
        , ax(*platform->accessibility)
    {
        test::resetSharedInstances();
        AXProcessActivator::resetForTesting();
        pid = desktop.launchApp("com.example.Notes", "Notes");
        window = desktop.addWindow(pid, "Untitled", Rect(100, 100, 600, 400));
        field = desktop.addTextField(window, Rect(120, 140, 400, 24), "Hello");
    }
    ~CaptureFixture() override
    {
        loop.loop.runPending();
        test::resetSharedInstances();
        AXProcessActivator::resetForTesting();
    }

    void bringToFront(std::int32_t p, const std::shared_ptr<sim::SimElement>& focus)
    {
        desktop.activateApp(p);
        if (focus)
            desktop.focus(focus);
    }

    // The messages of the diagnostic log, without their time stamps.
    std::vector<std::string> logMessages()
    {
        loop.loop.runPending();
        std::vector<std::string> out;
        for (const auto& line : DebugLog::shared().lines()) {
            const auto sep = line.find("  ");
            out.push_back(sep == std::string::npos ? line : line.substr(sep + 2));
        }
        return out;
    }
    bool logged(const std::string& message)
    {
        auto messages = logMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    TestLoop loop;
    std::shared_ptr<sim::SimPlatform> platform;
    ScopedPlatform scoped;
    sim::Desktop& desktop;
    Accessibility& ax;
    std::int32_t pid = 0;
    std::shared_ptr<sim::SimElement> window;
    std::shared_ptr<sim::SimElement> field;
};

} // namespace veln::test
