// The first-run walk-through: five steps from the welcome to the telemetry opt-in, a footer with
// Back, step dots and the primary button, and a once-a-second permission poll. It hands the opt-in
// answer to its host through onFinish and stores nothing itself; its step and switch are view state
// of the hosting window. Built by the app shell; main thread.
#pragma once

#include "base/Clock.h"
#include "platform/Geometry.h"
#include "ui/kit/Binding.h"
#include "ui/kit/Element.h"
#include "ui/kit/ViewContext.h"
#include "ui/kit/WindowHost.h"

#include <functional>
#include <memory>
#include <string>

namespace veln::ui {

class OnboardingView {
public:
    enum Step { welcome = 0, permissions = 1, howItWorks = 2, context = 3, finish = 4 };
    static constexpr int last = finish;
    static constexpr Size size{460, 540};
    static constexpr Millis refreshInterval{1000};

    explicit OnboardingView(std::function<void(bool shareTelemetry)> onFinish);

    // A window host showing a new walk-through at step 0 with the opt-in off.
    std::shared_ptr<WindowHost> host() const;
    Element body(ViewContext& ctx) const;

    // The title block of steps 1 to 4.
    static Element stepTitle(const std::string& title, const std::string& subtitle);

private:
    Element stepContent(int step, Binding<bool> shareTelemetry) const;
    Element footer(Binding<int> step, Binding<bool> shareTelemetry) const;

    std::function<void(bool)> m_onFinish;
};

} // namespace veln::ui
