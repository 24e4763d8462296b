#include "platform/DesktopChoice.h"

#include "base/Environment.h"
#include "platform/sim/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using DesktopChoice::Desktop;

TEST(DesktopChoiceTest, TheEnvironmentThenTheDefaultThenTheSessionDecide)
{
    // What the session offers: whether the X11 desktop starts (its accessibility bus answers) and
    // whether the input-method desktop starts (an IBus daemon and the accessibility bus answer);
    // a build without the input method has nothing to start there.
    struct Offers {
        bool real;
        std::optional<bool> wayland;
    };
    struct Case {
        const char* name;
        DesktopChoice::Inputs inputs;
        Offers offers;
        Desktop expected;
        bool realAsked;
        bool waylandAsked;
        const char* reasonHas;
    };
    const Offers both{true, true};
    const Case cases[] = {
        {"an X11 session with the bus", {{}, {}, ":0", {}, "x11"}, both, Desktop::real, true, false, "real desktop on display :0"},
        {"an X11 session whose bus is missing", {{}, {}, ":0", {}, "x11"}, {false, true}, Desktop::simulated, true, false, "does not answer"},
        {"no display", {{}, {}, {}, {}, {}}, both, Desktop::simulated, false, false, "no X11 display"},
        {"an empty display", {{}, {}, "", {}, {}}, both, Desktop::simulated, false, false, "no X11 display"},
        {"Wayland only", {{}, {}, {}, "wayland-0", "wayland"}, both, Desktop::wayland, false, true, "input method"},
        {"Wayland with its X server", {{}, {}, ":0", "wayland-0", {}}, both, Desktop::wayland, false, true, "input method"},
        {"a Wayland session type", {{}, {}, ":0", {}, "wayland"}, both, Desktop::wayland, false, true, "input method"},
        {"an empty Wayland display is none", {{}, {}, ":0", "", "x11"}, both, Desktop::real, true, false, "real desktop"},
        {"Wayland without the input method", {{}, {}, ":0", "wayland-0", "wayland"}, {true, false}, Desktop::simulated, false, true, "without an IBus daemon"},
        {"a build without the input method under Wayland", {{}, {}, {}, "wayland-0", "wayland"}, {true, std::nullopt}, Desktop::simulated, false, false, "=real"},
        {"the variable forces simulated", {"simulated", {}, ":0", {}, "x11"}, both, Desktop::simulated, false, false, "VELN_DESKTOP=simulated"},
        {"the variable forces simulated under Wayland", {"simulated", {}, ":0", "wayland-0", "wayland"}, both, Desktop::simulated, false, false, "VELN_DESKTOP=simulated"},
        {"the variable forces real under Wayland", {"real", {}, ":0", "wayland-0", "wayland"}, both, Desktop::real, true, false, "VELN_DESKTOP=real"},
        {"forced real still needs a display", {"real", {}, {}, "wayland-0", {}}, both, Desktop::simulated, false, false, "no X11 display"},
        {"forced real still needs the bus", {"real", {}, ":0", {}, {}}, {false, true}, Desktop::simulated, true, false, "does not answer"},
        {"the default forces simulated", {{}, "simulated", ":0", {}, {}}, both, Desktop::simulated, false, false, "\"desktop\" default is simulated"},
        {"the default forces real under Wayland", {{}, "real", ":1", "wayland-0", {}}, both, Desktop::real, true, false, "\"desktop\" default is real"},
        {"the variable wins over the default", {"real", "simulated", ":0", {}, {}}, both, Desktop::real, true, false, "VELN_DESKTOP=real"},
        {"the variable auto lets the session decide over the default", {"auto", "simulated", ":0", {}, {}}, both, Desktop::real, true, false, "real desktop"},
        {"auto under Wayland takes the input method over the default", {"auto", "real", ":0", "wayland-0", "wayland"}, both, Desktop::wayland, false, true, "input method"},
        {"an unknown variable falls to the default", {"yes", "simulated", ":0", {}, {}}, both, Desktop::simulated, false, false, "\"yes\" is neither"},
        {"an unknown default is ignored", {{}, "X11", ":0", {}, {}}, both, Desktop::real, true, false, "\"X11\" is neither"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool realAsked = false;
        bool waylandAsked = false;
        std::function<bool()> startWayland;
        if (c.offers.wayland)
            startWayland = [&] {
                waylandAsked = true;
                return *c.offers.wayland;
            };
        const auto decision = DesktopChoice::choose(
            c.inputs,
            [&] {
                realAsked = true;
                return c.offers.real;
            },
            startWayland);
        EXPECT_EQ(decision.desktop, c.expected);
        EXPECT_EQ(realAsked, c.realAsked);
        EXPECT_EQ(waylandAsked, c.waylandAsked);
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
