#include "ui/panel/ContextPane.h"

#include "context/BehaviorStore.h"
#include "context/ContextSources.h"
#include "context/ContextStore.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "state/SettingsStore.h"
#include "state/SystemAccess.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"

#include <string>
#include <utility>

namespace veln::ui {

namespace {

Element contextCaption(std::string text)
{
    return Text(std::move(text)).font(Font::caption()).foreground(Color::secondary());
}

// Across the card, so the switches line up at its trailing edge.
Element sourceToggle(std::string label, Published<bool>& setting)
{
    return Toggle(std::move(label), bind<bool>(setting)).frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

bool screenRecordingGranted()
{
    auto capture = Platform::current().screenCapture;
    return capture && capture->preflightAccess();
}

// What reading the screen needs here, one sentence.
std::string screenNeeds()
{
    switch (SystemAccess::screen()) {
    case SystemAccess::Screen::byName: return "Requires Screen Recording permission.";
    case SystemAccess::Screen::readable: return std::string(SystemAccess::screenNeedsNothing);
    case SystemAccess::Screen::closed: return std::string(SystemAccess::screenClosedNote);
    }
    return {};
}

} // namespace

std::vector<Element> ContextPane::content(ViewContext& ctx)
{
    auto& settings = SettingsStore::shared();
    ctx.observe(settings.useActivityContext);
    ctx.observe(settings.useClipboardContext);
    ctx.observe(settings.useScreenContext);
    ctx.observe(settings.userProfile);
    ctx.observe(ContextStore::shared().items);

    std::vector<Element> column;
    column.push_back(ControlPanelView::card("Context", contextSection()).id("contextSection"));
    column.push_back(ControlPanelView::card("About you", profileSection()).id("profileSection"));
    return column;
}

Element ContextPane::contextSection()
{
    auto& settings = SettingsStore::shared();
    return VStack(
        {.alignment = Alignment::leading, .spacing = 8},
        sourceToggle("Use activity as context", settings.useActivityContext).id("activity"),
        contextCaption("Grounds predictions in what you're doing: the page you're viewing (tab title + address) and which "
                       "app you're in. Stays on this computer. Turning it off stops this capture entirely.")
            .id("activityNote"),
        Divider().opacity(0.4),
        sourceToggle("Use clipboard as context", settings.useClipboardContext).id("clipboard"),
        contextCaption("When on, your recent clipboard text helps tailor predictions. In-memory only, never saved; "
                       "password-manager copies are ignored.")
            .id("clipboardNote"),
        Divider().opacity(0.4),
        sourceToggle("Use screen as context (OCR)", settings.useScreenContext).id("screen"),
        contextCaption("Reads on-screen text (e.g. the page you're viewing) to tailor predictions. On-device OCR, "
                       "in-memory only. " + screenNeeds())
            .id("screenNote"),
        If(settings.useScreenContext.get(), screenRecordingRow()),
        recentContext())
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element ContextPane::screenRecordingRow()
{
    // One answer for the whole row, so its icon, text and button always agree.
    const bool granted = screenRecordingGranted();
    const SystemAccess::Screen screen = SystemAccess::screen();
    std::string text;
    switch (screen) {
    case SystemAccess::Screen::byName:
        text = granted ? "Screen Recording granted" : "Screen Recording not granted";
        break;
    case SystemAccess::Screen::readable:
        text = granted ? SystemAccess::screenReadableLine : SystemAccess::screenUnreadableLine;
        break;
    case SystemAccess::Screen::closed:
        text = SystemAccess::screenClosedLine;
        break;
    }
    return HStack({.alignment = Alignment::center, .spacing = 6},
                  (granted ? Image("checkmark.circle.fill").foreground(Color::green())
                           : Image("exclamationmark.triangle.fill").foreground(Color::orange()))
                      .id("icon"),
                  contextCaption(std::move(text)).id("text"),
                  // Only a permission granted by name has a settings page to open.
                  If(!granted && screen == SystemAccess::Screen::byName, Group({Spacer(), Button("Open Settings", [] {
                                                    if (auto workspace = Platform::current().workspace)
                                                        workspace->openURL(screenRecordingSettingsURL);
                                                })
                                                    .buttonStyle(ButtonStyle::borderless)
                                                    .id("openSettings")})))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
        .id("screenRecording");
}

Element ContextPane::recentContext()
{
    const std::vector<ContextItem> items = ContextStore::shared().items.get();
    if (items.empty())
        return EmptyView();
    return Group({Divider().opacity(0.4).id("recentDivider"),
                  HStack({},
                         contextCaption("Recent context").id("title"),
                         Spacer(),
                         // Every source's snippets go together, in one assignment, and with them
                         // their events, so the next brief holds none of it either.
                         Button("Clear",
                                [] {
                                    ContextStore::shared().items = std::vector<ContextItem>{};
                                    BehaviorStore::shared().forget(ContextSources::clearedKinds());
                                })
                             .buttonStyle(ButtonStyle::borderless)
                             .id("clear"))
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("recentHeader"),
                  ForEach(
                      items, [](const ContextItem& item) { return item.id; },
                      [](const ContextItem& item) {
                          // As wide as the card and no wider: a long snippet is cut at its end.
                          return contextCaption(item.text)
                              .lineLimit(1)
                              .truncation(Truncation::tail)
                              .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
                      })});
}

Element ContextPane::profileSection()
{
    auto& settings = SettingsStore::shared();
    return VStack({.alignment = Alignment::leading, .spacing = 6},
                  contextCaption("Veln uses this to tailor predictions to your role, voice, and style. Keep it short "
                                 "(a few sentences).")
                      .id("note"),
                  TextEditor(ui::bind<std::string>(settings.userProfile))
                      .font(Font::body())
                      .padding(6)
                      .frame(FrameSpec{.height = 80, .maxWidth = infinity})
                      .background(Color::quaternary().opacity(0.5), 8)
                      .id("editor"),
                  // Only a truly empty profile: spaces or line breaks count as written.
                  If(settings.userProfile.get().empty(),
                     Text(profileExample).font(Font::caption2()).foreground(Color::tertiary()).id("example")))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

} // namespace veln::ui
