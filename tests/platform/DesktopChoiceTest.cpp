#include "platform/DesktopChoice.h"

#include "base/Environment.h"
#include "platform/sim/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using DesktopChoice::Desktop;

TEST(DesktopChoiceTest, TheEnvironmentThenTheDefaultThenTheSessionDecide)
{
    struct Case {
        const char* name;
        DesktopChoice::Inputs inputs;
        bool busAnswers;
        Desktop expected;
        bool busAsked;
        const char* reasonHas;
    };
    const Case cases[] = {
        {"an X11 session with the bus", {{}, {}, ":0", {}, "x11"}, true, Desktop::real, true, "real desktop on display :0"},
        {"an X11 session whose bus is missing", {{}, {}, ":0", {}, "x11"}, false, Desktop::simulated, true, "does not answer"},
        {"no display", {{}, {}, {}, {}, {}}, true, Desktop::simulated, false, "no X11 display"},
        {"an empty display", {{}, {}, "", {}, {}}, true, Desktop::simulated, false, "no X11 display"},
        {"Wayland only", {{}, {}, {}, "wayland-0", "wayland"}, true, Desktop::simulated, false, "no X11 display"},
        {"Wayland with its X server", {{}, {}, ":0", "wayland-0", {}}, true, Desktop::simulated, false, "Wayland session"},
        {"a Wayland session type", {{}, {}, ":0", {}, "wayland"}, true, Desktop::simulated, false, "Wayland session"},
        {"the variable forces simulated", {"simulated", {}, ":0", {}, "x11"}, true, Desktop::simulated, false, "VELN_DESKTOP=simulated"},
        {"the variable forces real under Wayland", {"real", {}, ":0", "wayland-0", "wayland"}, true, Desktop::real, true, "VELN_DESKTOP=real"},
        {"forced real still needs a display", {"real", {}, {}, "wayland-0", {}}, true, Desktop::simulated, false, "no X11 display"},
        {"forced real still needs the bus", {"real", {}, ":0", {}, {}}, false, Desktop::simulated, true, "does not answer"},
        {"the default forces simulated", {{}, "simulated", ":0", {}, {}}, true, Desktop::simulated, false, "\"desktop\" default is simulated"},
        {"the default forces real under Wayland", {{}, "real", ":1", "wayland-0", {}}, true, Desktop::real, true, "\"desktop\" default is real"},
        {"the variable wins over the default", {"real", "simulated", ":0", {}, {}}, true, Desktop::real, true, "VELN_DESKTOP=real"},
        {"the variable auto lets the session decide over the default", {"auto", "simulated", ":0", {}, {}}, true, Desktop::real, true, "real desktop"},
        {"an unknown variable falls to the default", {"yes", "simulated", ":0", {}, {}}, true, Desktop::simulated, false, "\"yes\" is neither"},
        {"an unknown default is ignored", {{}, "X11", ":0", {}, {}}, true, Desktop::real, true, "\"X11\" is neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const auto decision = DesktopChoice::choose(c.inputs, [&] {
            asked = true;
            return c.busAnswers;
        });
        EXPECT_EQ(decision.desktop, c.expected);
        EXPECT_EQ(asked, c.busAsked);
        EXPECT_NE(decision.reason.find(c.reasonHas), std::string::npos) << decision.reason;
    }
}

TEST(DesktopChoiceTest, InputsComeFromTheEnvironmentAndTheStringDefault)
{
    Environment::Override environment({{"VELN_DESKTOP", "real"}, {"DISPLAY", ":3"}, {"XDG_SESSION_TYPE", "x11"}});
    sim::MemoryDefaultsStore defaults;
    defaults.set("desktop", "simulated");
    auto inputs = DesktopChoice::fromProcess(defaults);
    EXPECT_EQ(inputs.environment, "real");
    EXPECT_EQ(inputs.userDefault, "simulated");
    EXPECT_EQ(inputs.display, ":3");
    EXPECT_EQ(inputs.waylandDisplay, std::nullopt);
    EXPECT_EQ(inputs.sessionType, "x11");

    // A default of another type is no choice at all.
    defaults.set("desktop", true);
    EXPECT_EQ(DesktopChoice::fromProcess(defaults).userDefault, std::nullopt);
}

} // namespace
} // namespace veln
