#include "ui/panel/BetaPane.h"

#include "base/Text.h"
#include "state/SettingsStore.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"

#include <utility>

namespace veln::ui {

namespace {

// A line of secondary caption-2 text that wraps instead of being cut.
Element betaFinePrint(std::string text)
{
    return Text(std::move(text)).font(Font::caption2()).foreground(Color::secondary()).fixedVertical();
}

// The picker speaks in option keys; the kind's raw names are those keys.
Binding<std::string> feedbackKindKey(const Binding<FeedbackKind>& kind)
{
    return Binding<std::string>([kind] { return std::string(toString(kind.get())); },
                                [kind](std::string key) {
                                    if (auto chosen = feedbackKindFromString(key))
                                        kind.set(*chosen);
                                });
}

} // namespace

const std::array<const char*, 4> BetaPane::limitations{
    "In some web boxes, like search bars and a few message boxes, the grey suggestion can sit a little off from your cursor. It still works; we're polishing where it appears.",
    // Chromium shares its pages' text with the accessibility bus only when asked to at its start.
    "In Chromium and browsers built on it, web pages may need a one-time setting for suggestions to work inside them: start the browser with --force-renderer-accessibility.",
    // On this desktop Firefox shares its pages' text; what stays out of reach is an app that
    // shares nothing with the accessibility bus.
    "Some apps don't share their text with other apps yet, so suggestions inside them aren't available.",
    "Veln stays out of password, phone number, and verification-code boxes on purpose, and out of code editors and terminals, so it doesn't get in the way.",
};

std::vector<Element> BetaPane::content(ViewContext& ctx, const State& state, const FeedbackServices& services)
{
    ctx.observe(SettingsStore::shared().shareTelemetry);
    std::vector<Element> column;
    column.push_back(ControlPanelView::card("Veln Beta", betaSection(state, services)).id("betaCard"));
    column.push_back(ControlPanelView::card("Good to know", limitationsSection()).id("limitationsCard"));
    column.push_back(ControlPanelView::card("Send feedback", feedbackSection(state, services)).id("feedbackCard"));
    return column;
}

Element BetaPane::betaSection(const State& state, const FeedbackServices& services)
{
    const std::string status = state.telemetryStatus.get();
    auto showSupport = services.showSupport;
    return VStack({.alignment = Alignment::leading, .spacing = 10},
                  HStack({.alignment = Alignment::center, .spacing = 6},
                         Image("sparkles").foreground(Color::tint()),
                         Text("You're on the free beta, thanks for testing!").font(Font::caption()))
                      .id("greeting"),
                  Divider().opacity(0.4),
                  HStack({.alignment = Alignment::center, .spacing = 8},
                         Image("heart.fill").foreground(Color::pink()),
                         VStack({.alignment = Alignment::leading, .spacing = 1},
                                Text("Veln is free while we build it").font(Font::caption().weighted(FontWeight::semibold)),
                                betaFinePrint(services.serviceAddressSet ? supportNote : supportNoteWithoutService)),
                         Spacer(),
                         Button("Support Veln", [showSupport] {
                             if (showSupport)
                                 showSupport();
                         })
                             .buttonStyle(ButtonStyle::borderedProminent)
                             .controlSize(ControlSize::small)
                             .disabled(!services.serviceAddressSet)
                             .id("support"))
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("supportRow"),
                  Divider().opacity(0.4),
                  Toggle(bind<bool>(SettingsStore::shared().shareTelemetry),
                         VStack({.alignment = Alignment::leading, .spacing = 1},
                                Text("Help improve Veln").font(Font::caption()),
                                betaFinePrint(services.serviceAddressSet ? sharingNote : sharingNoteWithoutService)))
                      .toggleStyle(ToggleStyle::switchStyle)
                      .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                      .id("shareTelemetry"),
                  HStack({.alignment = Alignment::center, .spacing = 8},
                         Button("Delete my shared data", [state, services] { deleteSharedData(state, services); })
                             .buttonStyle(ButtonStyle::borderless)
                             .controlSize(ControlSize::small)
                             .font(Font::caption2())
                             .disabled(!services.serviceAddressSet)
                             .id("delete"),
                         If(!status.empty(), Text(status).font(Font::caption2()).foreground(Color::secondary()).id("status")))
                      .id("deleteRow"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element BetaPane::limitationsSection()
{
    std::vector<Element> rows;
    for (std::size_t i = 0; i < limitations.size(); ++i)
        rows.push_back(limitation(limitations[i]).id("limitation" + std::to_string(i + 1)));
    return VStack({.alignment = Alignment::leading, .spacing = 9},
                  Text("Veln is in beta, so a few things are still rough. Being upfront:")
                      .font(Font::caption())
                      .foreground(Color::secondary())
                      .fixedVertical()
                      .id("intro"),
                  Group(std::move(rows)))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element BetaPane::limitation(const std::string& text)
{
    return HStack({.alignment = Alignment::top, .spacing = 7},
                  Image("info.circle").font(Font::caption2()).foreground(Color::tint()).padding(Edge::top, 1).id("icon"),
                  betaFinePrint(text).id("text"),
                  Spacer(0))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element BetaPane::feedbackSection(const State& state, const FeedbackServices& services)
{
    const std::string status = state.bugStatus.get();
    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  Text(services.serviceAddressSet ? feedbackIntro : feedbackIntroWithoutService)
                      .font(Font::caption())
                      .foreground(Color::secondary())
                      .fixedVertical()
                      .id("intro"),
                  Picker("", feedbackKindKey(state.feedbackKind),
                         {{std::string(toString(FeedbackKind::bug)), "Bug report"},
                          {std::string(toString(FeedbackKind::feedback)), "Feedback / idea"}})
                      .pickerStyle(PickerStyle::segmented)
                      .labelsHidden()
                      .controlSize(ControlSize::small)
                      .id("kind"),
                  TextEditor(state.feedbackText)
                      .font(Font::callout())
                      .frame(FrameSpec{.height = 70, .maxWidth = infinity})
                      .padding(6)
                      // As wide as the card: the padded editor stretches with the editor inside it.
                      .frame(FrameSpec{.maxWidth = infinity})
                      .background(Color::quaternary().opacity(0.5), 8)
                      .id("editor"),
                  HStack({.alignment = Alignment::center, .spacing = 8},
                         Button([state, services] { send(state, services); }, Label("Send", "paperplane.fill"))
                             .buttonStyle(ButtonStyle::borderedProminent)
                             .controlSize(ControlSize::small)
                             .disabled(!services.serviceAddressSet || !canSend(state.feedbackText.get()))
                             .id("send"),
                         If(!status.empty(), Text(status).font(Font::caption2()).foreground(Color::secondary()).id("status")),
                         Spacer())
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("sendRow"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

void BetaPane::deleteSharedData(const State& state, const FeedbackServices& services)
{
    if (!services.serviceAddressSet)
        return;
    state.telemetryStatus.set(deleting);
    // The binding writes nothing once the panel is gone, so a late answer changes nothing.
    auto done = [status = state.telemetryStatus](bool ok) { status.set(ok ? deleted : deleteFailed); };
    if (services.deleteSharedData)
        services.deleteSharedData(std::move(done));
    else
        done(false);
}

void BetaPane::send(const State& state, const FeedbackServices& services)
{
    const std::string text = state.feedbackText.get();
    if (!services.serviceAddressSet || !canSend(text))
        return;
    state.feedbackText.set("");
    state.bugStatus.set(sending);
    const FeedbackKind kind = state.feedbackKind.get();
    auto done = [state, text](bool ok) {
        state.bugStatus.set(ok ? sent : sendFailed);
        // A report that did not arrive is not lost: it comes back unless something new was typed.
        if (!ok && state.feedbackText.get().empty())
            state.feedbackText.set(text);
    };
    if (services.submitFeedback)
        services.submitFeedback(text, kind, std::move(done));
    else
        done(false);
}

bool BetaPane::canSend(const std::string& text)
{
    return !text::trimmed(text).empty();
}

} // namespace veln::ui
