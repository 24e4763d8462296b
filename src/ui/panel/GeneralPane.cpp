#include "ui/panel/GeneralPane.h"

#include "base/Collation.h"
#include "capture/ActivityContext.h"
#include "capture/ActivityKind.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "state/SettingsStore.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"
#include "ui/panel/ShortcutRecorder.h"

#include <algorithm>
#include <utility>

namespace veln::ui {

namespace {

Element generalCaption(std::string text)
{
    return Text(std::move(text)).font(Font::caption()).foreground(Color::secondary());
}

Element appRow(const GeneralPane::DetectedApp& app)
{
    return HStack({.alignment = Alignment::center, .spacing = 8},
                  VStack({.alignment = Alignment::leading, .spacing = 0},
                         Text(app.name).font(Font::caption()).id("name"),
                         Text(app.kindLabel).font(Font::caption2()).foreground(Color::tertiary()).id("kind")),
                  Spacer(),
                  app.policyOff ? Text("Off (safety)").font(Font::caption2()).foreground(Color::tertiary()).id("safety")
                                : Toggle("", GeneralPane::appToggle(app.id))
                                      .toggleStyle(ToggleStyle::switchStyle)
                                      .labelsHidden()
                                      .controlSize(ControlSize::mini)
                                      .id("enabled"))
        .frame(FrameSpec{.maxWidth = infinity});
}

Element notRunningRow(const std::string& bundleID)
{
    return HStack({.alignment = Alignment::center},
                  Text(bundleID).font(Font::caption2()).foreground(Color::secondary()).lineLimit(1).truncation(Truncation::middle).id("id"),
                  Spacer(),
                  Button("Enable",
                         [bundleID] {
                             auto& disabled = SettingsStore::shared().disabledApps;
                             std::set<std::string> apps = disabled.get();
                             apps.erase(bundleID);
                             disabled = std::move(apps);
                         })
                      .buttonStyle(ButtonStyle::borderless)
                      .controlSize(ControlSize::small)
                      .id("enable"))
        .frame(FrameSpec{.maxWidth = infinity});
}

} // namespace

std::string_view GeneralPane::kindLabel(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::codeEditor: return "Code editor";
    case ActivityKind::browser: return "Web browser";
    case ActivityKind::mail: return "Email";
    case ActivityKind::chat: return "Messaging";
    case ActivityKind::notes: return "Notes";
    case ActivityKind::document: return "Documents";
    case ActivityKind::terminal: return "Terminal";
    case ActivityKind::design: return "Design";
    case ActivityKind::spreadsheet: return "Spreadsheet";
    case ActivityKind::other: return "App";
    }
    return "App";
}

std::vector<GeneralPane::DetectedApp> GeneralPane::detectedApps()
{
    std::vector<DetectedApp> rows;
    auto workspace = Platform::current().workspace;
    if (!workspace)
        return rows;
    std::set<std::string> listed;
    for (const RunningApplication& app : workspace->runningApplications()) {
        if (app.activationPolicy != ActivationPolicy::regular)
            continue;
        if (!app.bundleIdentifier || app.bundleIdentifier->empty())
            continue;
        const std::string& id = *app.bundleIdentifier;
        if (id == ownBundleID || app.localizedName.empty())
            continue;
        // Only now: an instance without a name must not hide a later one that has a name.
        if (!listed.insert(id).second)
            continue;
        const ActivityKind kind = ActivityContext::describe(id, app.localizedName).kind;
        const bool policyOff =
            kind == ActivityKind::codeEditor || kind == ActivityKind::terminal || SensitiveContent::isSensitiveApp(id);
        rows.push_back({id, app.localizedName, std::string(kindLabel(kind)), policyOff});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const DetectedApp& a, const DetectedApp& b) {
        return Collation::compareIgnoringCase(a.name, b.name) < 0;
    });
    return rows;
}

std::vector<std::string> GeneralPane::disabledNotRunning(const std::vector<DetectedApp>& detected)
{
    std::set<std::string> shown;
    for (const DetectedApp& app : detected)
        shown.insert(app.id);
    // A std::set iterates in plain string order: capitals before small letters.
    std::vector<std::string> rest;
    for (const std::string& id : SettingsStore::shared().disabledApps.get())
        if (!shown.contains(id))
            rest.push_back(id);
    return rest;
}

Binding<bool> GeneralPane::appToggle(const std::string& bundleID)
{
    return Binding<bool>([bundleID] { return !SettingsStore::shared().disabledApps.get().contains(bundleID); },
                         [bundleID](bool on) {
                             auto& disabled = SettingsStore::shared().disabledApps;
                             std::set<std::string> apps = disabled.get();
                             if (on)
                                 apps.erase(bundleID);
                             else
                                 apps.insert(bundleID);
                             disabled = std::move(apps);
                         });
}

std::vector<Element> GeneralPane::content(ViewContext& ctx)
{
    auto& settings = SettingsStore::shared();
    ctx.observe(settings.disabledApps);
    ctx.observe(settings.launchAtLogin);
    ctx.observe(settings.updateChannel);
    ctx.observe(settings.forcePredictKeyCode);
    ctx.observe(settings.forcePredictModifiers);

    std::vector<Element> column;
    column.push_back(ControlPanelView::card("Per-app control", perAppSection()).id("perAppSection"));
    column.push_back(ControlPanelView::card("General", generalSection()).id("generalSection"));
    return column;
}

Element GeneralPane::perAppSection()
{
    const std::vector<DetectedApp> apps = detectedApps();
    const std::vector<std::string> notRunning = disabledNotRunning(apps);
    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  generalCaption("Veln is on everywhere by default. Toggle it off for any app. Terminals and password "
                                 "managers are always off for safety.")
                      .id("note"),
                  ForEach(apps, [](const DetectedApp& app) { return app.id; }, appRow),
                  If(!notRunning.empty(),
                     Group({Divider().opacity(0.4).id("notRunningDivider"),
                            Text("Disabled (not running)").font(Font::caption2()).foreground(Color::secondary()).id("notRunningTitle"),
                            // Keys of their own: a row here and a running row of the same application are
                            // different rows.
                            ForEach(notRunning, [](const std::string& id) { return "notRunning:" + id; }, notRunningRow)})))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element GeneralPane::generalSection()
{
    auto& settings = SettingsStore::shared();
    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  Toggle("Launch at login", bind<bool>(settings.launchAtLogin))
                      .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                      .id("launchAtLogin"),
                  Picker("Updates", ui::bind<std::string>(settings.updateChannel), {{"stable", "Stable"}, {"beta", "Beta"}})
                      .id("updates"),
                  generalCaption(updatesNote).id("updatesNote"),
                  Divider().opacity(0.4),
                  HStack({.alignment = Alignment::center},
                         VStack({.alignment = Alignment::leading, .spacing = 1},
                                Text("Show / hide suggestion").id("title"),
                                generalCaption("Press to hide the grey suggestion, press again to bring it back. "
                                               "Default is Esc; pick a key combo to also force a fresh suggestion anytime.")
                                    .fixedVertical()
                                    .id("note")),
                         Spacer(),
                         ZStack({}, ShortcutRecorder::make(bind<std::int64_t>(settings.forcePredictKeyCode),
                                                           bind<std::int64_t>(settings.forcePredictModifiers)))
                             .frame(110, 24)
                             .id("recorder"))
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("shortcut"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

} // namespace veln::ui
