// A virtual-clock loop, a simulated platform and a helper that hosts a body in a window host, for
// the view-layer tests.
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"
#include "ui/kit/ViewDriver.h"
#include "ui/kit/Views.h"
#include "ui/kit/WindowHost.h"

#include <gtest/gtest.h>

namespace veln::ui::test {

struct KitFixture : testing::Test {
    veln::test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};

    ~KitFixture() override
    {
        t.loop.runPending();
        veln::test::resetSharedInstances();
    }

    static std::shared_ptr<WindowHost> host(WindowHost::Body body, Size size = {400, 300})
    {
        return WindowHost::create("TestView", size, std::move(body));
    }
    // The outline of an element built alone as a window's whole content.
    static std::string outlineOf(Element element)
    {
        auto h = host([element](ViewContext&) { return element; });
        return h->outline();
    }
};

} // namespace veln::ui::test
