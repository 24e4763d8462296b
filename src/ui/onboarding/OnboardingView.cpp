#include "ui/onboarding/OnboardingView.h"

#include "platform/EventSystem.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/StatusBar.h"
#include "platform/SystemInfo.h"
#include "platform/Workspace.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "state/SystemAccess.h"
#include "ui/kit/Views.h"

#include <cctype>
#include <utility>

namespace veln::ui {

namespace {

void pollPermissions()
{
    // Writes both flags on every tick, changed or not, so the window redraws at least once a second.
    RuntimeStatus::shared().refreshPermissions();
}

// What a URL parser accepts: a scheme (a letter, then letters, digits, "+", "-" or "."), a colon,
// and a non-empty rest without spaces or control characters.
bool parsesAsURL(const std::string& link)
{
    const auto colon = link.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == link.size())
        return false;
    if (!std::isalpha(static_cast<unsigned char>(link[0])))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(link[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (std::size_t i = colon + 1; i < link.size(); ++i) {
        const auto c = static_cast<unsigned char>(link[i]);
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

void requestInputMonitoring()
{
    // The answer is not used: the re-read right after is what the row shows.
    if (const auto& events = Platform::current().events)
        events->requestListenAccess();
    RuntimeStatus::shared().refreshPermissions();
}

bool screenRecordingGranted()
{
    const auto& capture = Platform::current().screenCapture;
    return capture && capture->preflightAccess();
}

// The desktop whose applications Veln serves.
DesktopChoice::Desktop servedDesktop()
{
    const auto& info = Platform::current().systemInfo;
    return info ? info->desktop() : DesktopChoice::Desktop::simulated;
}

// A switch on a softly filled card, its label a title over a wrapped caption; an inert one is
// dimmed and takes no clicks.
Element onboardingSwitchCard(Binding<bool> isOn, const std::string& title, const std::string& caption,
                             bool inert = false)
{
    return Toggle(std::move(isOn),
                  VStack(StackSpec{Alignment::leading, 2}, Text(title).font(Font::body()),
                         Text(caption).font(Font::caption()).foreground(Color::secondary()).fixedVertical()))
        .toggleStyle(ToggleStyle::switchStyle)
        .disabled(inert)
        .padding(14)
        .frame(FrameSpec{.maxWidth = infinity})
        .background(Color::primary().opacity(0.04), 12);
}

} // namespace

OnboardingView::OnboardingView(std::function<void(bool shareTelemetry)> onFinish, bool sharingServiceSet)
    : m_onFinish(std::move(onFinish))
    , m_sharingServiceSet(sharingServiceSet)
{
}

std::string OnboardingView::finishText()
{
    const DesktopChoice::Desktop desktop = servedDesktop();
    if (desktop == DesktopChoice::Desktop::simulated)
        return finishSubtitle;
    // Where the keys come through the input source, its row's flag is that choice.
    const bool chosen = desktop != DesktopChoice::Desktop::wayland || RuntimeStatus::shared().inputMonitoringGranted.get();
    const auto& bar = Platform::current().statusBar;
    const bool inTray = bar && bar->shownInSessionTray();
    return std::string(chosen ? finishTypeAnywhere : finishChooseInputSource) + " " +
           (inTray ? finishSettingsInTray : finishSettingsInPage);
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

void OnboardingView::openSettingsLink(const std::string& link)
{
    if (!parsesAsURL(link))
        return;
    if (const auto& workspace = Platform::current().workspace)
        workspace->openURL(link);
}

Element OnboardingView::permissionRow(const std::string& title, const std::string& detail, bool granted,
                                      std::function<void()> request, const std::string& settingsLink)
{
    Element state = granted ? Image("checkmark.circle.fill").foreground(Color::green())
                            : Image("circle").foreground(Color::secondary());
    Element trailing;
    if (granted) {
        trailing = Text("On").font(Font::subheadline()).foreground(Color::green()).layoutPriority(1).id("on");
    } else if (!request) {
        trailing = EmptyView();
    } else if (settingsLink.empty()) {
        trailing = HStack(StackSpec{Alignment::center, 8},
                          Button(std::string(SystemAccess::tryAgain), std::move(request))
                              .buttonStyle(ButtonStyle::bordered)
                              .id("grant"))
                       .layoutPriority(1)
                       .id("actions");
    } else {
        trailing = HStack(StackSpec{Alignment::center, 8},
                          Button("Grant", std::move(request)).buttonStyle(ButtonStyle::bordered).id("grant"),
                          Button("Settings", [settingsLink] { openSettingsLink(settingsLink); })
                              .buttonStyle(ButtonStyle::plain)
                              .font(Font::caption())
                              .foreground(Color::tint())
                              .id("settings"))
                       .layoutPriority(1)
                       .id("actions");
    }
    return HStack(StackSpec{Alignment::top, 12},
                  std::move(state).font(Font::title3()).padding(Edge::top, 1).id("state"),
                  VStack(StackSpec{Alignment::leading, 2}, Text(title).font(Font::headline()).id("title"),
                         Text(detail).font(Font::caption()).foreground(Color::secondary()).fixedVertical().id("detail")),
                  Spacer(), std::move(trailing))
        .padding(12)
        .frame(FrameSpec{.maxWidth = infinity})
        .background(Color::primary().opacity(0.04), 12);
}

Element OnboardingView::keyRow(const std::string& key, const std::string& description)
{
    Element cap = Text(key)
                      .font(Font::system(13, FontWeight::semibold, FontDesign::rounded))
                      .multilineAlignment(Alignment::center)
                      .frame(FrameSpec{.minWidth = 34})
                      .padding(Edge::vertical, 6)
                      .padding(Edge::horizontal, 4)
                      .background(Color::primary().opacity(0.07), 7)
                      .border(Color::primary().opacity(0.12), 1, 7)
                      .id("cap");
    return HStack(StackSpec{Alignment::center, 14}, std::move(cap),
                  Text(description).foreground(Color::primary()).id("description"), Spacer());
}

Element OnboardingView::permissionsStep()
{
    auto& status = RuntimeStatus::shared();
    const bool accessibility = status.accessibilityGranted.get();
    const bool inputMonitoring = status.inputMonitoringGranted.get();
    // Where nothing is granted by name there is no settings page to send the user to.
    const bool byName = SystemAccess::grantedByName();
    // Where the keys come through the input source, the user turns their row on by choosing it.
    const bool inputSource = SystemAccess::keysThroughInputSource();
    std::function<void()> requestKeys;
    if (!inputSource)
        requestKeys = [] { requestInputMonitoring(); };
    const char* note = byName ? permissionsNote : inputSource ? permissionsNoteInputSource : permissionsNoteUngranted;
    return VStack(StackSpec{Alignment::leading, 18},
                  stepTitle(byName ? permissionsTitle : permissionsTitleUngranted,
                            "Veln needs these to see the text at your cursor and to catch the Tab key. Both stay on "
                            "this computer."),
                  permissionRow("Accessibility", byName ? accessibilityDetail : accessibilityDetailUngranted,
                                accessibility, [] { RuntimeStatus::shared().requestAccessibility(); },
                                byName ? accessibilitySettingsURL : "")
                      .id("accessibility"),
                  permissionRow(std::string(SystemAccess::keyboardName()),
                                inputSource && !inputMonitoring ? keyboardDetailInputSource : keyboardDetail,
                                inputMonitoring, std::move(requestKeys), byName ? inputMonitoringSettingsURL : "")
                      .id("inputMonitoring"),
                  If(!(accessibility && inputMonitoring),
                     Text(note)
                         .font(Font::caption())
                         .foreground(Color::secondary())
                         .fixedVertical()
                         .id("note")),
                  Spacer())
        .id("permissions");
}

Element OnboardingView::howItWorksStep()
{
    const DesktopChoice::Desktop desktop = servedDesktop();
    return VStack(StackSpec{Alignment::leading, 18},
                  stepTitle("How to use it", desktop == DesktopChoice::Desktop::wayland ? howItWorksSubtitleInputSource
                                                                                      : howItWorksSubtitle),
                  keyRow("Tab", "Take the next word").id("tab"),
                  keyRow("\u2192", "Take the whole phrase").id("right"),
                  keyRow("Esc", "Hide it. Press again to bring it back.").id("esc"),
                  Text(desktop == DesktopChoice::Desktop::simulated ? howItWorksNote : howItWorksNoteSession)
                      .font(Font::callout())
                      .foreground(Color::secondary())
                      .fixedVertical()
                      .padding(Edge::top, 4)
                      .id("note"),
                  Spacer())
        .id("howItWorks");
}

Element OnboardingView::contextStep()
{
    auto& settings = SettingsStore::shared();
    const bool screenContext = settings.useScreenContext.get();
    Binding<bool> isOn([] { return SettingsStore::shared().useScreenContext.get(); },
                       [](bool on) {
                           SettingsStore::shared().useScreenContext = on;
                           // Only switching on asks; switching off leaves the permission as it is.
                           if (!on)
                               return;
                           if (const auto& capture = Platform::current().screenCapture)
                               capture->requestAccess();
                       });
    const SystemAccess::Screen screen = SystemAccess::screen();
    Element line;
    if (screenContext) {
        // Asked on every drawing, so a grant made in System Settings shows with the next poll.
        const bool granted = screenRecordingGranted();
        const auto lineText = [&]() -> std::string {
            switch (screen) {
            case SystemAccess::Screen::byName:
                return granted ? "Screen Recording granted" : "Screen Recording needed — enable it in System Settings";
            case SystemAccess::Screen::readable:
                return std::string(granted ? SystemAccess::screenReadableLine : SystemAccess::screenUnreadableLine);
            case SystemAccess::Screen::closed:
                return std::string(SystemAccess::screenClosedLine);
            }
            return {};
        };
        line = granted
            ? HStack(StackSpec{Alignment::center, 8},
                     Image("checkmark.circle.fill").foreground(Color::green()).id("state"),
                     Text(lineText()).font(Font::caption()).foreground(Color::secondary()).id("text"))
            : HStack(StackSpec{Alignment::center, 8},
                     Image("exclamationmark.triangle.fill").foreground(Color::orange()).id("state"),
                     Text(lineText()).font(Font::caption()).foreground(Color::secondary()).id("text"),
                     // Only a permission granted by name has a settings page to open.
                     If(screen == SystemAccess::Screen::byName,
                        Button("Open Settings", [] { openSettingsLink(screenRecordingSettingsURL); })
                            .buttonStyle(ButtonStyle::plain)
                            .font(Font::caption())
                            .foreground(Color::tint())
                            .id("openSettings")));
        line.id("screenRecording");
    }
    const std::string needs = screen == SystemAccess::Screen::byName
        ? "Needs Screen Recording permission. You can skip this and turn it on later in Settings."
        : screen == SystemAccess::Screen::readable
        ? std::string(SystemAccess::screenNeedsNothing) + " You can skip this and turn it on later in Settings."
        : std::string(SystemAccess::screenClosedNote);
    return VStack(StackSpec{Alignment::leading, 16},
                  stepTitle("Context makes it sharper",
                            "Veln doesn't just guess from your last few words. It looks at the app you're in and, in "
                            "your browser, the page you're on, so a suggestion fits what you're actually doing — a "
                            "reply matches the email, a message matches the thing you were just reading. That runs "
                            "on this computer and is on already."),
                  onboardingSwitchCard(std::move(isOn), "Also read what's on screen (optional)",
                                       "Lets Veln glance at on-screen text for extra context, using on-device OCR held "
                                       "in memory only, never saved or sent. " + needs)
                      .id("screenContext"),
                  std::move(line), Spacer())
        .id("context");
}

Element OnboardingView::body(ViewContext& ctx) const
{
    auto& status = RuntimeStatus::shared();
    ctx.observe(status.accessibilityGranted);
    ctx.observe(status.inputMonitoringGranted);
    ctx.observe(SettingsStore::shared().useScreenContext);
    auto step = ctx.state<int>("step", welcome);
    auto shareTelemetry = ctx.state<bool>("shareTelemetry", false);
    ctx.every("refresh", refreshInterval, [] { pollPermissions(); });

    // Inset first, then stretched: the step's own stack takes the whole area, so that its spacer
    // holds the content at the top.
    Element area = stepContent(step.get(), shareTelemetry)
                       .padding(Edge::horizontal, 40)
                       .padding(Edge::top, 44)
                       .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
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
                      Text(std::string("Veln finishes your sentences as you type, in almost any app. ") +
                           // A Wayland compositor draws the preedit in the text's own colour.
                           (servedDesktop() == DesktopChoice::Desktop::wayland ? "A suggestion" : "A grey suggestion") +
                           " appears at your cursor and you take it with a keystroke. The AI runs on this computer, so "
                           "nothing you type leaves it unless you choose to share prediction results.")
                          .multilineAlignment(Alignment::center)
                          .foreground(Color::secondary())
                          .fixedVertical(),
                      Spacer())
            .id("welcome");
    case permissions:
        return permissionsStep();
    case howItWorks:
        return howItWorksStep();
    case context:
        return contextStep();
    default:
        // Without a service the answer stays no: the switch is off and takes no clicks.
        return VStack(StackSpec{Alignment::leading, 18}, stepTitle("You're set", finishText()),
                      onboardingSwitchCard(std::move(shareTelemetry), telemetryTitle,
                                           m_sharingServiceSet ? telemetryCaption : telemetryCaptionWithoutService,
                                           !m_sharingServiceSet)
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
    const bool canShare = m_sharingServiceSet;
    Element primary = Button(onLast ? "Start typing" : "Next",
                             [step, shareTelemetry, onFinish, onLast, canShare] {
                                 if (!onLast)
                                     step.set(step.get() + 1);
                                 else if (onFinish)
                                     onFinish(canShare && shareTelemetry.get());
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
        .frame(FrameSpec{.maxWidth = infinity})
        .background(Material::regular)
        .id("footer");
}

} // namespace veln::ui
