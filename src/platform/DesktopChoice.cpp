#include "platform/DesktopChoice.h"

#include "base/Environment.h"
#include "platform/DefaultsStore.h"

namespace veln::DesktopChoice {

namespace {

enum class Wish { automatic, real, simulated };

std::optional<Wish> wishOf(const std::optional<std::string>& value)
{
    if (value == "real")
        return Wish::real;
    if (value == "simulated")
        return Wish::simulated;
    if (value == "auto" || value == "")
        return Wish::automatic;
    return std::nullopt;
}

bool nonEmpty(const std::optional<std::string>& value)
{
    return value && !value->empty();
}

} // namespace

Inputs fromProcess(const DefaultsStore& defaults)
{
    Inputs inputs;
    inputs.environment = Environment::value(environmentVariable);
    if (auto stored = defaults.get(defaultsKey); stored && stored->is_string())
        inputs.userDefault = stored->get<std::string>();
    inputs.display = Environment::value("DISPLAY");
    inputs.waylandDisplay = Environment::value("WAYLAND_DISPLAY");
    inputs.sessionType = Environment::value("XDG_SESSION_TYPE");
    return inputs;
}

Decision choose(const Inputs& inputs, const std::function<bool()>& startReal, const std::function<bool()>& startWayland)
{
    std::string note;
    Wish wish = Wish::automatic;
    std::string source;
    // An unknown value is ignored (and said so), so a typo does not silently pick a desktop.
    if (inputs.environment) {
        if (auto w = wishOf(inputs.environment)) {
            wish = *w;
            source = std::string(environmentVariable) + "=" + *inputs.environment;
        } else {
            note = "; " + std::string(environmentVariable) + "=\"" + *inputs.environment + "\" is neither real nor simulated";
        }
    }
    if (source.empty() && inputs.userDefault) {
        if (auto w = wishOf(inputs.userDefault)) {
            wish = *w;
            source = "the \"desktop\" default is " + *inputs.userDefault;
        } else {
            note += "; the \"desktop\" default \"" + *inputs.userDefault + "\" is neither real nor simulated";
        }
    }
    if (wish == Wish::automatic)
        source.clear();

    if (wish == Wish::simulated)
        return {Desktop::simulated, "simulated desktop: " + source + note};

    const bool wayland = nonEmpty(inputs.waylandDisplay) || inputs.sessionType == "wayland";
    // A Wayland session's applications are reached through the input method whether or not an X
    // server runs beside them: that server shows only the few applications that still speak X11.
    if (wish == Wish::automatic && wayland) {
        if (startWayland && startWayland())
            return {Desktop::wayland, "Wayland session: keys and ghost through the input method" + note};
        return {Desktop::simulated, "simulated desktop: a Wayland session without an IBus daemon or an "
                                    "accessibility bus that answers (force the X11 desktop of its X server with " +
                                        std::string(environmentVariable) + "=real)" + note};
    }
    if (!nonEmpty(inputs.display))
        return {Desktop::simulated, "simulated desktop: no X11 display (DISPLAY is not set)" + note};
    if (!startReal || !startReal())
        return {Desktop::simulated, "simulated desktop: the accessibility bus of display " + *inputs.display +
                                        " does not answer" + note};
    return {Desktop::real, "real desktop on display " + *inputs.display + (source.empty() ? "" : " (" + source + ")") + note};
}

} // namespace veln::DesktopChoice
