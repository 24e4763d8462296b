#include "ui/panel/ControlPanelView.h"

#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "ui/kit/Views.h"
#include "ui/panel/BetaPane.h"
#include "ui/panel/ContextPane.h"
#include "ui/panel/GeneralPane.h"
#include "ui/panel/HomePane.h"
#include "ui/panel/ModelsPane.h"
#include "ui/panel/TryItPane.h"

#include <utility>
#include <vector>

namespace veln::ui {

namespace {

using Pane = ControlPanelView::Pane;

Element glassBackground()
{
    return ZStack({},
                  Rectangle().fill(Color::windowBackground()),
                  LinearGradient({Color::accent().opacity(0.16), Color::clear()}, UnitPoint::top, UnitPoint::center)
                      .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                      .ignoresSafeArea(),
                  Circle().fill(Color::accent().opacity(0.18)).frame(320, 320).blur(90).offset(-120, -200),
                  Circle().fill(Color::purple().opacity(0.14)).frame(280, 280).blur(90).offset(160, 120))
        // The whole panel: sized by its circles alone, the window colour and the tint would cover
        // only a square in the middle, with hard edges.
        .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
        .id("background");
}

Element paneRow(Pane pane, const Binding<Pane>& selection)
{
    const bool selected = selection.get() == pane;
    Element label = HStack({.alignment = Alignment::center, .spacing = 9},
                           Image(std::string(ControlPanelView::symbol(pane)))
                               .frame(FrameSpec{.width = 18})
                               .foreground(selected ? Color::tint() : Color::secondary()),
                           Text(std::string(ControlPanelView::title(pane))).font(Font::callout()).foreground(Color::primary()),
                           // No minimum: the longest title ("Context & Privacy") stays on one line.
                           Spacer(0))
                        .padding(Edge::vertical, 6)
                        .padding(Edge::horizontal, 8)
                        // Stacks here do not grow around a spacer by themselves: every row spans the sidebar.
                        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                        // The filled shape (clear when not selected) makes the whole padded row the click target.
                        .background(selected ? Color::tint().opacity(0.14) : Color::clear(), 8);
    return Button([selection, pane] { selection.set(pane); }, std::move(label))
        .buttonStyle(ButtonStyle::plain)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .id(std::string(ControlPanelView::key(pane)));
}

Element sidebar(const Binding<Pane>& selection)
{
    auto& settings = SettingsStore::shared();
    const bool enabled = settings.enabled.get();

    std::vector<Element> rows;
    for (Pane pane : ControlPanelView::allPanes)
        rows.push_back(paneRow(pane, selection));

    return VStack({.alignment = Alignment::leading, .spacing = 2},
                  HStack({.alignment = Alignment::center, .spacing = 8},
                         AppIcon().frame(26, 26).cornerRadius(7),
                         Text("Veln").font(Font::headline()))
                      .padding(Edge::horizontal, 8)
                      .padding(Edge::top, 30)
                      .padding(Edge::bottom, 10)
                      .id("title"),
                  ScrollView(VStack({.alignment = Alignment::leading, .spacing = 2}, Group(std::move(rows)))
                                 .padding(Edge::horizontal, 8))
                      .showsIndicators(true)
                      .id("panes"),
                  Spacer(0),
                  HStack({.alignment = Alignment::center, .spacing = 6},
                         Circle().fill(enabled ? Color::green() : Color::secondary()).frame(7, 7).id("dot"),
                         Text(enabled ? "On" : "Off").font(Font::caption()).foreground(Color::secondary()).id("state"),
                         Spacer(),
                         Toggle("", bind<bool>(settings.enabled))
                             .toggleStyle(ToggleStyle::switchStyle)
                             .labelsHidden()
                             .controlSize(ControlSize::mini)
                             .id("enabled"))
                      .padding(Edge::horizontal, 14)
                      .padding(Edge::bottom, 14)
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("status"))
        // The full height of the window, so the status row sits at the bottom.
        .frame(FrameSpec{.width = 178, .maxHeight = infinity, .alignment = Alignment::top})
        .id("sidebar");
}

// The panes' texts and choices: the panel's own view state, so they outlive switching panes and
// die with the window.
struct PanelTexts {
    Binding<std::string> tryItText;
    BetaPane::State beta;
};

std::vector<Element> paneContent(Pane pane, ViewContext& ctx, const PanelTexts& texts, const FeedbackServices& feedback)
{
    switch (pane) {
    case Pane::home:
        return HomePane::content(ctx);
    case Pane::models:
        return ModelsPane::content(ctx);
    case Pane::context:
        return ContextPane::content(ctx);
    case Pane::general:
        return GeneralPane::content(ctx);
    case Pane::beta:
        return BetaPane::content(ctx, texts.beta, feedback);
    case Pane::tryIt:
        return TryItPane::content(ctx, texts.tryItText);
    }
    return {};
}

} // namespace

std::string_view ControlPanelView::title(Pane pane)
{
    switch (pane) {
    case Pane::home: return "Veln";
    case Pane::models: return "Models";
    case Pane::context: return "Context & Privacy";
    case Pane::general: return "Apps & General";
    case Pane::beta: return "Beta & Feedback";
    case Pane::tryIt: return "Try it";
    }
    return "";
}

std::string_view ControlPanelView::symbol(Pane pane)
{
    switch (pane) {
    case Pane::home: return "house.fill";
    case Pane::models: return "cpu";
    case Pane::context: return "rectangle.on.rectangle.angled";
    case Pane::general: return "gearshape";
    case Pane::beta: return "sparkles";
    case Pane::tryIt: return "text.cursor";
    }
    return "";
}

std::string_view ControlPanelView::key(Pane pane)
{
    switch (pane) {
    case Pane::home: return "home";
    case Pane::models: return "models";
    case Pane::context: return "context";
    case Pane::general: return "general";
    case Pane::beta: return "beta";
    case Pane::tryIt: return "tryIt";
    }
    return "";
}

std::optional<ControlPanelView::Pane> ControlPanelView::paneNamed(std::string_view name)
{
    for (Pane pane : allPanes)
        if (title(pane) == name)
            return pane;
    return std::nullopt;
}

std::shared_ptr<WindowHost> ControlPanelView::make(FeedbackServices feedback)
{
    return WindowHost::create("ControlPanelView", size,
                              [feedback = std::move(feedback)](ViewContext& ctx) { return body(ctx, feedback); });
}

void ControlPanelView::refreshPermissions()
{
    // Assigns both flags on every run, so the panel redraws at least once per tick.
    RuntimeStatus::shared().refreshPermissions();
}

Element ControlPanelView::body(ViewContext& ctx, const FeedbackServices& feedback)
{
    auto& settings = SettingsStore::shared();
    auto& status = RuntimeStatus::shared();
    ctx.observe(settings.enabled);
    ctx.observe(status.accessibilityGranted);
    ctx.observe(status.inputMonitoringGranted);

    const Binding<Pane> pane = ctx.state<Pane>("pane", Pane::home);
    ctx.every("refreshTimer", refreshInterval, [] { refreshPermissions(); });
    const PanelTexts texts{
        .tryItText = ctx.state<std::string>("tryItText", ""),
        .beta = {.feedbackText = ctx.state<std::string>("feedbackText", ""),
                 .feedbackKind = ctx.state<FeedbackKind>("feedbackKind", FeedbackKind::bug),
                 .bugStatus = ctx.state<std::string>("bugStatus", ""),
                 .telemetryStatus = ctx.state<std::string>("telemetryStatus", "")},
    };

    std::vector<Element> content = paneContent(pane.get(), ctx, texts, feedback);
    return ZStack({},
                  glassBackground(),
                  HStack({.spacing = 0},
                         sidebar(pane),
                         Divider().opacity(0.5),
                         ScrollView(VStack({.alignment = Alignment::leading, .spacing = 14}, Group(std::move(content)))
                                        .padding(Edge::horizontal, 18)
                                        .padding(Edge::top, 30)
                                        .padding(Edge::bottom, 20)
                                        // Each pane keeps its own slot, so leaving a pane drops its state.
                                        .id(std::string(key(pane.get()))))
                             .showsIndicators(true)
                             .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity})
                             .id("detail"))
                      // The row fills the panel whatever the pane holds, as its scroll area takes the rest.
                      .frame(FrameSpec{.maxWidth = infinity, .maxHeight = infinity}))
        .frame(size.width, size.height)
        .onAppear([] { refreshPermissions(); });
}

Element ControlPanelView::card(std::optional<std::string> title, Element content)
{
    return VStack({.alignment = Alignment::leading, .spacing = 10},
                  title ? Text(*title)
                              .textCase(TextCase::upper)
                              .font(Font::caption2().weighted(FontWeight::semibold))
                              .tracking(0.6)
                              .foreground(Color::secondary())
                              .id("title")
                        : EmptyView(),
                  std::move(content))
        .padding(16)
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .background(Material::regular, 18)
        .border(Color::white().opacity(0.1), 0.5, 18)
        .shadow(Color::black().opacity(0.1), 10, 0, 4);
}

} // namespace veln::ui
