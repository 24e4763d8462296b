#include "ui/panel/HomePane.h"

#include "platform/AppBundle.h"
#include "platform/EventSystem.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "state/SystemAccess.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"
#include "ui/panel/SystemTextSuggestions.h"

#include <utility>

namespace veln::ui {

namespace {

// A figure that counts up to its new value with a spring whenever it changes.
Element animatedCount(std::int64_t value, const Font& font)
{
    Element text = Text(HomePane::count(value)).font(font);
    text.set("contentTransition", "numericText");
    text.set("animation", "spring(response: 0.5, dampingFraction: 0.85, blendDuration: 0)");
    text.set("animationValue", HomePane::count(value));
    return text;
}

void openSettingsLink(const std::string& url)
{
    if (auto workspace = Platform::current().workspace)
        workspace->openURL(url);
}

bool hasIconResource()
{
    auto bundle = Platform::current().bundle;
    return bundle && bundle->imageResource("AppIcon", "icns").has_value();
}

} // namespace

std::string HomePane::count(std::int64_t value)
{
    return std::to_string(value);
}

std::string HomePane::todayCaption(std::int64_t value)
{
    return value == 1 ? "word saved today" : "words saved today";
}

std::vector<Element> HomePane::content(ViewContext& ctx)
{
    auto& settings = SettingsStore::shared();
    auto& suggestions = SystemTextSuggestions::shared();
    ctx.observe(settings.wordsToday);
    ctx.observe(settings.wordsThisWeek);
    ctx.observe(settings.wordsThisMonth);
    ctx.observe(settings.wordsSaved);
    // Only a system with inline predictions of its own gets the card, and only there is its tool run.
    const bool systemPredicts = SystemTextSuggestions::available();
    if (systemPredicts) {
        ctx.observe(suggestions.inlinePredictionEnabled);
        // Asked again on every build of the pane, which the permission refresh makes at least every tick.
        suggestions.refresh();
    }

    // A view-state slot answers its initial value while the window lives and the default once it is gone.
    const Binding<bool> open = ctx.state<bool>("windowOpen", true);

    std::vector<Element> column;
    column.push_back(header());
    column.push_back(statsBanner());
    column.push_back(ControlPanelView::card("Permissions", permissionsSection()).id("permissions"));
    if (systemPredicts)
        column.push_back(ControlPanelView::card("macOS predictive text",
                                                systemTextSection(suggestions.inlinePredictionEnabled.get(),
                                                                  [open] { return open.get(); }))
                             .id("systemText"));
    return column;
}

Element HomePane::header()
{
    Element icon = hasIconResource()
        ? AppIcon().frame(44, 44).cornerRadius(11).shadow(Color::black().opacity(0.18), 5, 0, 2)
        : Image("pencil.and.scribble").font(Font::largeTitle());
    return HStack({.alignment = Alignment::center, .spacing = 12},
                  std::move(icon).id("icon"),
                  VStack({.alignment = Alignment::leading, .spacing = 1},
                         Text("Veln").font(Font::title().bold()),
                         Text("Local predictive typing").font(Font::callout()).foreground(Color::secondary())),
                  Spacer(),
                  Toggle("Enabled", bind<bool>(SettingsStore::shared().enabled))
                      .toggleStyle(ToggleStyle::switchStyle)
                      .labelsHidden()
                      .id("enabled"))
        .padding(Edge::horizontal, 4)
        .frame(FrameSpec{.maxWidth = infinity})
        .id("header");
}

Element HomePane::statsBanner()
{
    auto& settings = SettingsStore::shared();
    const std::int64_t today = settings.wordsToday.get();
    return VStack({.alignment = Alignment::leading, .spacing = 12},
                  HStack({.alignment = Alignment::center, .spacing = 14},
                         Image("sparkles").font(Font::title()).foreground(Color::tint()),
                         VStack({.alignment = Alignment::leading, .spacing = 0},
                                animatedCount(today, Font::system(30, FontWeight::bold, FontDesign::rounded)).id("today"),
                                Text(todayCaption(today)).font(Font::caption()).foreground(Color::secondary()).id("caption")),
                         Spacer())
                      .frame(FrameSpec{.maxWidth = infinity}),
                  Divider(),
                  HStack({.alignment = Alignment::top},
                         statColumn("This week", settings.wordsThisWeek.get()).id("week"),
                         Spacer(),
                         statColumn("This month", settings.wordsThisMonth.get()).id("month"),
                         Spacer(),
                         statColumn("All time", settings.wordsSaved.get()).id("allTime"))
                      .frame(FrameSpec{.maxWidth = infinity}))
        .padding(16)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(Material::regular, 18)
        .border(Color::tint().opacity(0.25), 0.75, 18)
        .shadow(Color::black().opacity(0.1), 10, 0, 4)
        // Coming on screen after midnight must not show yesterday's figures.
        .onAppear([] { SettingsStore::shared().recompute(); })
        .id("banner");
}

Element HomePane::statColumn(const std::string& label, std::int64_t value)
{
    return VStack({.alignment = Alignment::leading, .spacing = 1},
                  animatedCount(value, Font::system(17, FontWeight::semibold, FontDesign::rounded)).id("value"),
                  Text(label).font(Font::caption2()).foreground(Color::secondary()).id("label"));
}

Element HomePane::permissionsSection()
{
    auto& status = RuntimeStatus::shared();
    // Where nothing is granted by name there is no settings page to send the user to.
    const bool byName = SystemAccess::grantedByName();
    const bool keys = status.inputMonitoringGranted.get();
    // Where the keys come through the input source, only the user's choice of it turns them on.
    const bool inputSource = SystemAccess::keysThroughInputSource();
    std::function<void()> requestKeys;
    if (!inputSource) {
        requestKeys = [] {
            // The answer is not used: the re-read below is what the row shows.
            if (auto events = Platform::current().events)
                events->requestListenAccess();
            RuntimeStatus::shared().refreshPermissions();
        };
    }
    return VStack({.alignment = Alignment::leading, .spacing = 10},
                  permissionRow("Accessibility", status.accessibilityGranted.get(), "Read text & caret, insert suggestions",
                                [] { RuntimeStatus::shared().requestAccessibility(); },
                                byName ? accessibilitySettingsURL : "")
                      .id("accessibility"),
                  Divider().opacity(0.4),
                  permissionRow(std::string(SystemAccess::keyboardName()), keys,
                                inputSource && !keys ? std::string(SystemAccess::chooseInputSource)
                                                     : std::string("Detect Tab / → / Esc"),
                                std::move(requestKeys), byName ? inputMonitoringSettingsURL : "")
                      .id("inputMonitoring"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element HomePane::permissionRow(const std::string& title, bool granted, const std::string& detail,
                                std::function<void()> request, const std::string& settingsURL)
{
    Element actions = !request ? EmptyView()
        : settingsURL.empty()
        ? Button(std::string(SystemAccess::tryAgain), std::move(request)).buttonStyle(ButtonStyle::borderedProminent).id("grant")
        : Group({Button("Grant", std::move(request)).buttonStyle(ButtonStyle::borderedProminent).id("grant"),
                 Button("Open Settings", [settingsURL] { openSettingsLink(settingsURL); }).id("openSettings")});
    return HStack({.alignment = Alignment::center},
                  (granted ? Image("checkmark.circle.fill").foreground(Color::green())
                           : Image("exclamationmark.triangle.fill").foreground(Color::orange()))
                      .font(Font::title3())
                      .id("state"),
                  VStack({.alignment = Alignment::leading},
                         Text(title).font(Font::body()).id("title"),
                         Text(detail).font(Font::caption()).foreground(Color::secondary()).id("detail")),
                  Spacer(),
                  If(!granted, std::move(actions)))
        .frame(FrameSpec{.maxWidth = infinity});
}

Element HomePane::systemTextSection(bool inlinePredictionEnabled, std::function<bool()> windowOpen)
{
    Element status =
        HStack({.alignment = Alignment::top, .spacing = 8},
               inlinePredictionEnabled
                   ? Image("exclamationmark.triangle.fill").foreground(Color::orange()).id("icon")
                   : Image("checkmark.circle.fill").foreground(Color::green()).id("icon"),
               Text(inlinePredictionEnabled
                        ? "macOS shows its own inline suggestions in the same place, overlapping Veln's ghost. Turn it off so Veln has the field to itself."
                        : "Off, Veln's ghost text won't collide with macOS suggestions.")
                   .font(Font::caption())
                   .foreground(Color::secondary())
                   .id("message"))
            .id("status");
    auto turnOff = [windowOpen = std::move(windowOpen)] {
        SystemTextSuggestions::shared().disableInlinePrediction([windowOpen] {
            if (!windowOpen || windowOpen())
                SystemTextSuggestions::openKeyboardSettings();
        });
    };
    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  std::move(status),
                  If(inlinePredictionEnabled,
                     Group({HStack({},
                                   Button("Turn Off", std::move(turnOff)).buttonStyle(ButtonStyle::borderedProminent).id("turnOff"),
                                   Button("Open Keyboard Settings", [] { SystemTextSuggestions::openKeyboardSettings(); })
                                       .id("openKeyboard"))
                                .id("actions"),
                            Text("Then toggle off “Show inline predictive text” and re-open the app you're typing in (running apps cache it).")
                                .font(Font::caption2())
                                .foreground(Color::tertiary())
                                .id("note")})))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

} // namespace veln::ui
