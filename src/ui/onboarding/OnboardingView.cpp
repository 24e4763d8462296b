#include "ui/onboarding/OnboardingView.h"

#include "state/RuntimeStatus.h"
#include "ui/kit/Views.h"

#include <utility>

namespace veln::ui {

namespace {

void pollPermissions()
{
    // Writes both flags on every tick, changed or not, so the window redraws at least once a second.
    RuntimeStatus::shared().refreshPermissions();
}

// A switch on a softly filled card, its label a title over a wrapped caption.
Element onboardingSwitchCard(Binding<bool> isOn, const std::string& title, const std::string& caption)
{
    return Toggle(std::move(isOn),
                  VStack(StackSpec{Alignment::leading, 2}, Text(title).font(Font::body()),
                         Text(caption).font(Font::caption()).foreground(Color::secondary()).fixedVertical()))
        .toggleStyle(ToggleStyle::switchStyle)
        .padding(14)
        .background(Color::primary().opacity(0.04), 12);
}

} // namespace

OnboardingView::OnboardingView(std::function<void(bool shareTelemetry)> onFinish)
    : m_onFinish(std::move(onFinish))
{
}

std::shared_ptr<WindowHost> OnboardingView::host() const
{
    OnboardingView view = *this;
    return WindowHost::create("OnboardingView", size, [view = std::move(view)](ViewContext& ctx) { return view.body(ctx); });
}

Element OnboardingView::stepTitle(const std::string& title, const std::string& subtitle)
{
    return VStack(StackSpec{Alignment::leading, 6}, Text(title).font(Font::system(22, FontWeight::heavy)),
                  Text(subtitle).font(Font::body()).foreground(Color::secondary()).fixedVertical());
}

Element OnboardingView::body(ViewContext& ctx) const
{
    auto& status = RuntimeStatus::shared();
    ctx.observe(status.accessibilityGranted);
    ctx.observe(status.inputMonitoringGranted);
    auto step = ctx.state<int>("step", welcome);
    auto shareTelemetry = ctx.state<bool>("shareTelemetry", false);
    ctx.every("refresh", refreshInterval, [] { pollPermissions(); });

    Element area = stepContent(step.get(), shareTelemetry)
                       .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                       .padding(Edge::horizontal, 40)
                       .padding(Edge::top, 44)
                       .id("step");
    return VStack(StackSpec{Alignment::center, 0}, std::move(area), footer(step, shareTelemetry))
        .frame(size.width, size.height)
        .onAppear([] { pollPermissions(); });
}

Element OnboardingView::stepContent(int step, Binding<bool> shareTelemetry) const
{
    switch (step) {
    case welcome:
        return VStack(StackSpec{Alignment::center, 16}, AppIcon().frame(72, 72),
                      Text("Welcome to Veln").font(Font::system(26, FontWeight::heavy)),
                      // Typed text leaves the machine only through the opt-in sharing of
                      // prediction results, so the promise names that exception.
                      Text("Veln finishes your sentences as you type, in almost any Mac app. A grey suggestion appears "
                           "at your cursor and you take it with a keystroke. The AI runs on your Mac, so nothing you "
                           "type leaves it unless you choose to share prediction results.")
                          .multilineAlignment(Alignment::center)
                          .foreground(Color::secondary())
                          .fixedVertical(),
                      Spacer())
            .id("welcome");
    case permissions:
        return VStack(StackSpec{Alignment::leading, 18},
                      stepTitle("Two permissions", "Veln needs these to see the text at your cursor and to catch the "
                                                   "Tab key. Both stay on your Mac."),
                      Spacer())
            .id("permissions");
    case howItWorks:
        return VStack(StackSpec{Alignment::leading, 18},
                      stepTitle("How to use it", "Start typing anywhere. When a grey suggestion shows up:"), Spacer())
            .id("howItWorks");
    case context:
        return VStack(StackSpec{Alignment::leading, 16},
                      stepTitle("Context makes it sharper",
                                "Veln doesn't just guess from your last few words. It looks at the app you're in and, in "
                                "your browser, the page you're on, so a suggestion fits what you're actually doing — a "
                                "reply matches the email, a message matches the thing you were just reading. That runs "
                                "on your Mac and is on already."),
                      Spacer())
            .id("context");
    default:
        return VStack(StackSpec{Alignment::leading, 18},
                      stepTitle("You're set",
                                "Open Notes and type a sentence to see it. Settings live in the menu-bar icon."),
                      onboardingSwitchCard(std::move(shareTelemetry), "Help improve Veln (optional)",
                                           "Sends anonymous data about how well predictions do, never your passwords "
                                           "or full documents. Off by default; change it any time in Settings.")
                          .id("telemetry"),
                      Spacer())
            .id("finish");
    }
}

Element OnboardingView::footer(Binding<int> step, Binding<bool> shareTelemetry) const
{
    const int current = step.get();
    std::vector<Element> dots;
    for (int index = 0; index <= last; ++index)
        dots.push_back(Circle()
                           .fill(index == current ? Color::accent() : Color::secondary().opacity(0.3))
                           .frame(7, 7)
                           .id("dot" + std::to_string(index)));

    auto onFinish = m_onFinish;
    const bool onLast = current >= last || current < welcome;
    Element primary = Button(onLast ? "Start typing" : "Next",
                             [step, shareTelemetry, onFinish, onLast] {
                                 if (!onLast)
                                     step.set(step.get() + 1);
                                 else if (onFinish)
                                     onFinish(shareTelemetry.get());
                             })
                          .buttonStyle(ButtonStyle::borderedProminent)
                          .defaultAction()
                          .id("primary");

    return HStack(StackSpec{},
                  If(current >= 1,
                     Button("Back", [step] { step.set(step.get() - 1); })
                         .buttonStyle(ButtonStyle::plain)
                         .foreground(Color::secondary())
                         .id("back")),
                  Spacer(), HStack(StackSpec{Alignment::center, 6}, Group(std::move(dots))).id("dots"), Spacer(),
                  std::move(primary))
        .padding(Edge::horizontal, 24)
        .padding(Edge::vertical, 18)
        .background(Material::regular)
        .id("footer");
}

} // namespace veln::ui
