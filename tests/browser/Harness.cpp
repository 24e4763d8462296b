// The program the browser tests drive: veln as main() composes it (the Linux facilities around the
// simulated desktop, served to a browser), plus a few lines on standard input that stand in for
// what the tests cannot do through the page:
//   overlay <x> <y> <width> <height> <inline|pill> <text…>   presents an overlay panel (screen points)
//   ghost <text…>      presents it at the editor's caret, laid out as the desktop lays out text
//   hide                                                       orders it out
//   kit                a window of the view layer's controls, bound to values of its own
//   state              prints those values on one line
//   predict            turns predictions back on (the stand-in panels turn them off)
//   copyimage          copies a picture (PNG) as a user copying an image would
//   model <idle|downloading <fraction>|loading|ready|error <message…>|live>
//                      shows a model state in the runtime status; live puts back what the
//                      coordinator had published before the first of these
//   benchmark <running|done|result <median ms>>               shows a benchmark run going, ended, or
//                      its result (the engine's own run takes too long on a busy machine)
//   apps               launches a few other applications on the desktop (the control panel lists them)
//   quit-app <bundle id>  quits one of them
//   context <text…>    adds a copied text to the recent context
//   screen-access <0|1>  denies or grants screen recording
//   shortcut <code> <mask>  stores the show/hide shortcut (the recorder cannot record Esc alone)
//   settings           prints the settings the control panel writes, on one line
//   notify <title>|<body>  posts a notice as the program does when its model is ready
//   quit                                                       ends the program as Quit does
// Each command answers "ok" on standard output once done.
#include "app/AppDelegate.h"
#include "app/BundleResources.h"
#include "app/StandardLaunchServices.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "context/ContextStore.h"
#include "platform/Application.h"
#include "platform/BitmapImage.h"
#include "platform/ImageCodec.h"
#include "platform/Pasteboard.h"
#include "platform/OverlayPanel.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimText.h"
#include "platform/sim/SimpleFontMetrics.h"
#include "platform/sim/TextLayout.h"
#include "platform/web/StandInEditor.h"
#include "platform/web/WebDesktop.h"
#include "platform/WindowSystem.h"
#include "state/NotificationManager.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "ui/kit/Views.h"
#include "ui/kit/WindowHost.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

namespace {

using namespace veln;

std::shared_ptr<OverlayPanel> g_panel;
std::unique_ptr<web::WebDesktop>* g_browser = nullptr;

// The values the kit window's controls are bound to.
struct KitValues {
    Published<bool> launch{false};
    Published<std::string> channel{"beta"};
    Published<std::string> kind{"bug"};
    Published<std::string> name{""};
    Published<int> count{0};
    Published<std::string> shortcut{"53/0"};
};
KitValues* g_kit = nullptr;
std::shared_ptr<Window> g_kitWindow;

void openKitWindow()
{
    using namespace veln::ui;
    static KitValues values;
    g_kit = &values;
    auto view = WindowHost::create("KitSample", {420, 360}, [](ViewContext& ctx) {
        KitValues& v = *g_kit;
        ctx.observe(v.launch);
        ctx.observe(v.channel);
        ctx.observe(v.kind);
        ctx.observe(v.name);
        ctx.observe(v.count);
        ctx.observe(v.shortcut);
        auto recording = ctx.state<bool>("recording", false);
        return VStack({.alignment = Alignment::leading, .spacing = 12},
                      Text("Controls").font(Font::title2()).bold(),
                      Toggle("Launch at login", bind(v.launch)).toggleStyle(ToggleStyle::switchStyle).id("launch"),
                      Picker("Updates", bind(v.channel), {{"stable", "Stable"}, {"beta", "Beta"}}).id("updates"),
                      Picker("Kind", bind(v.kind), {{"bug", "Bug report"}, {"feedback", "Feedback / idea"}})
                          .pickerStyle(PickerStyle::segmented).labelsHidden().controlSize(ControlSize::small).id("kind"),
                      TextField("Your name", bind(v.name)).frame({.width = 200}).id("name"),
                      HStack({.spacing = 8},
                             Button("Count " + std::to_string(v.count.get()), [&v] { v.count = v.count.get() + 1; })
                                 .buttonStyle(ButtonStyle::borderedProminent).id("count"),
                             Text(v.name.get().empty() ? "nobody yet" : "Hello, " + v.name.get()).foreground(Color::secondary()).id("hello"))
                          .id("row"),
                      HStack({.spacing = 8}, Text("Show / hide suggestion"), Spacer(),
                             KeyRecorder({.title = recording.get() ? "Press keys…" : v.shortcut.get(),
                                          .recording = recording.get(),
                                          .onClick = [recording] { recording.set(true); },
                                          .onKey = [recording, &v](std::int64_t code, std::uint64_t flags) {
                                              v.shortcut = std::to_string(code) + "/" + std::to_string(flags & 0x1E0000);
                                              recording.set(false);
                                          }})
                                 .frame(110, 24).id("recorder"))
                          .id("shortcut"),
                      HStack({.spacing = 6}, ProgressView(0.4).frame({.width = 80}), ProgressView(), Text("Loading…").font(Font::caption())))
            .padding(Edge::all, 20)
            .padding(Edge::top, 12)
            .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading});
    });
    g_kitWindow = Platform::current().windows->makeWindow(view, {WindowStyle::titled, WindowStyle::closable});
    g_kitWindow->setTitle("Controls");
    g_kitWindow->setFrameOrigin({60, 120});
    g_kitWindow->makeKeyAndOrderFront();
}
std::shared_ptr<sim::Desktop> g_desktop;

// Where the ghost goes: right after the caret of the editor's field, on its line, flipped to screen
// coordinates (bottom-left origin) as the overlay takes them.
void ghostAtCaret(const std::string& text)
{
    const auto& field = (*g_browser)->editor().field();
    const Rect frame = field->frame.value_or(Rect());
    const std::u16string content = sim::SimText::fromUtf8(g_desktop->fieldText(field));
    const auto area = sim::TextLayout::fieldTextArea(frame, field->multiline);
    const Rect caret = sim::TextLayout::rangeBounds(content, AXRange{g_desktop->caret(field), 0}, area.origin,
                                                    field->fontSize, area.wrapWidth);
    const double width = sim::SimpleFontMetrics().systemFontWidth(text, field->fontSize) + 18;
    const double screenHeight = Platform::current().windows->screenFrame().size.height;
    if (!g_panel)
        g_panel = Platform::current().windows->makeOverlayPanel();
    OverlayLayout layout;
    layout.text = text;
    layout.fontSize = field->fontSize;
    layout.labelFrame = Rect(0, 0, width - 18, caret.size.height);
    layout.iconFrame = Rect(width - 14, (caret.size.height - 12) / 2, 12, 12);
    layout.iconCornerRadius = 3;
    g_panel->present(layout, Rect(caret.origin.x, screenHeight - (caret.origin.y + caret.size.height), width, caret.size.height),
                     OverlayTransition::jump);
}

// The stand-in panels below are drawn alone: predictions stay off while they are used, so the
// coordinator's own ghost never competes with them on the page. Hiding the panel turns them back
// on when it was the panel that turned them off, so no later test finds them off.
bool g_predictionsTurnedOff = false;

void predictionsOff()
{
    if (SettingsStore::shared().enabled()) {
        SettingsStore::shared().enabled = false;
        g_predictionsTurnedOff = true;
    }
}

void predictionsBack()
{
    if (std::exchange(g_predictionsTurnedOff, false))
        SettingsStore::shared().enabled = true;
}

std::map<std::string, std::int32_t> g_launched;

void launchOtherApps()
{
    const std::pair<const char*, const char*> apps[] = {
        {"com.apple.mail", "Mail"},           {"com.apple.Safari", "Safari"},
        {"com.apple.Terminal", "Terminal"},    {"com.agilebits.onepassword7", "1Password 7"},
        {"md.obsidian", "Obsidian"},           {"com.figma.Desktop", "Figma"},
    };
    for (const auto& [id, name] : apps)
        g_launched[id] = g_desktop->launchApp(id, name);
}

std::string printedSettings()
{
    auto& s = SettingsStore::shared();
    std::string disabled;
    for (const std::string& id : s.disabledApps.get())
        disabled += (disabled.empty() ? "" : ",") + id;
    return "activity=" + std::string(s.useActivityContext.get() ? "true" : "false") +
           " clipboard=" + (s.useClipboardContext.get() ? "true" : "false") +
           " screen=" + (s.useScreenContext.get() ? "true" : "false") + " profile=" + s.userProfile.get() +
           " disabled=" + disabled + " launch=" + (s.launchAtLogin.get() ? "true" : "false") +
           " channel=" + s.updateChannel.get() + " shortcut=" + std::to_string(s.forcePredictKeyCode.get()) + "/" +
           std::to_string(s.forcePredictModifiers.get()) +
           " recent=" + std::to_string(ContextStore::shared().items.get().size());
}

// The model states the coordinator cannot be made to pass through on cue (a download, a failed
// load) are shown by writing the runtime status as the coordinator would.
void showModelState(std::istringstream& in)
{
    static std::optional<std::pair<RuntimeStatus::ModelState, double>> live;
    auto& status = RuntimeStatus::shared();
    if (!live)
        live = std::pair(status.modelState(), status.downloadProgress());
    std::string state;
    in >> state;
    if (state == "live") {
        status.downloadProgress = live->second;
        status.modelState = live->first;
        live.reset();
    } else if (state == "downloading") {
        double fraction = 0;
        in >> fraction;
        status.downloadProgress = fraction;
        status.modelState = RuntimeStatus::ModelState::downloading();
    } else if (state == "error") {
        std::string message;
        std::getline(in >> std::ws, message);
        status.modelState = RuntimeStatus::ModelState::error(message);
    } else if (state == "idle") {
        status.modelState = RuntimeStatus::ModelState::idle();
    } else if (state == "loading") {
        status.modelState = RuntimeStatus::ModelState::loading();
    } else if (state == "ready") {
        status.modelState = RuntimeStatus::ModelState::ready();
    }
}

void command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "overlay" || verb == "ghost")
        predictionsOff();
    if (verb == "overlay") {
        double x = 0, y = 0, w = 0, h = 0;
        std::string look;
        in >> x >> y >> w >> h >> look;
        std::string text;
        std::getline(in >> std::ws, text);
        if (!g_panel)
            g_panel = Platform::current().windows->makeOverlayPanel();
        OverlayLayout layout;
        layout.text = text;
        layout.fontSize = 15;
        layout.look = look == "pill" ? OverlayLook::pill : OverlayLook::inlineText;
        layout.labelFrame = Rect(look == "pill" ? 8 : 0, 0, w - 20, h);
        layout.iconFrame = Rect(w - 16, (h - 12) / 2, 12, 12);
        layout.iconCornerRadius = 3;
        layout.cornerRadius = look == "pill" ? 6 : 0;
        g_panel->present(layout, Rect(x, y, w, h), OverlayTransition::fadeIn);
    } else if (verb == "notify") {
        std::string text;
        std::getline(in >> std::ws, text);
        const auto bar = text.find('|');
        NotificationManager::notify(text.substr(0, bar), bar == std::string::npos ? std::string() : text.substr(bar + 1));
    } else if (verb == "ghost") {
        std::string text;
        std::getline(in >> std::ws, text);
        ghostAtCaret(text);
    } else if (verb == "kit") {
        openKitWindow();
    } else if (verb == "state") {
        if (g_kit)
            std::printf("launch=%s channel=%s kind=%s name=%s count=%d shortcut=%s\n", g_kit->launch.get() ? "true" : "false",
                        g_kit->channel.get().c_str(), g_kit->kind.get().c_str(), g_kit->name.get().c_str(),
                        g_kit->count.get(), g_kit->shortcut.get().c_str());
    } else if (verb == "hide") {
        if (g_panel)
            g_panel->orderOut();
        predictionsBack();
    } else if (verb == "predict") {
        if (g_panel)
            g_panel->orderOut();
        g_predictionsTurnedOff = false;
        SettingsStore::shared().enabled = true;
    } else if (verb == "model") {
        showModelState(in);
    } else if (verb == "benchmark") {
        std::string state;
        in >> state;
        auto& status = RuntimeStatus::shared();
        if (state == "result") {
            double median = 0;
            in >> median;
            status.lastBenchmark = BenchmarkResult{.modelName = std::string(label(ModelChoice::zuvo)),
                                                   .engineLabel = "llama.cpp",
                                                   .runs = 12,
                                                   .avgMs = median * 1.1,
                                                   .minMs = median * 0.6,
                                                   .maxMs = median * 2.4,
                                                   .medianMs = median};
        }
        status.benchmarkRunning = state == "running";
    } else if (verb == "apps") {
        launchOtherApps();
    } else if (verb == "quit-app") {
        std::string id;
        in >> id;
        if (auto it = g_launched.find(id); it != g_launched.end()) {
            g_desktop->quitApp(it->second);
            g_launched.erase(it);
        }
    } else if (verb == "context") {
        std::string text;
        std::getline(in >> std::ws, text);
        ContextStore::shared().add(ContextItem::make(SnippetKind::clipboard, text));
    } else if (verb == "screen-access") {
        int granted = 1;
        in >> granted;
        g_desktop->screenCapture()->setAccessGranted(granted != 0);
    } else if (verb == "shortcut") {
        std::int64_t code = 53, mask = 0;
        in >> code >> mask;
        SettingsStore::shared().forcePredictKeyCode = code;
        SettingsStore::shared().forcePredictModifiers = mask;
    } else if (verb == "settings") {
        std::printf("%s\n", printedSettings().c_str());
    } else if (verb == "copyimage") {
        // Bands of colour with a diagonal, so that a preview shows its proportions.
        BitmapImage image(320, 180);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 4;
                const bool diagonal = std::abs(x * 180 / 320 - y) < 3;
                p[0] = diagonal ? 255 : static_cast<std::uint8_t>(40 + x / 2);
                p[1] = diagonal ? 255 : static_cast<std::uint8_t>(90 + y / 2);
                p[2] = diagonal ? 255 : 200;
            }
        }
        if (auto png = Platform::current().images->encodePNG(image))
            g_desktop->pasteboard()->copy({PasteboardItem{{{std::string(PasteboardType::png), *png}}}});
    } else if (verb == "quit") {
        Platform::current().application->terminate();
    }
    std::printf("ok\n");
    std::fflush(stdout);
}

} // namespace

int main()
{
    static MainLoop loop;
    MainLoop::install(&loop);
    static std::unique_ptr<web::WebDesktop> browser;
    auto platform = linux_platform::makePlatform(Paths::defaultsFile());
    auto desktop = sim::attachDesktop(*platform, [](int status) {
        if (browser)
            browser->stop();
        linux_platform::exitProcess(status);
    });
    if (auto bundle = std::dynamic_pointer_cast<sim::MemoryAppBundle>(platform->bundle))
        bundle->setData("releases", "json", std::string(BundleResources::releasesJson));
    Platform::install(platform);
    browser = web::WebDesktop::start(*platform, desktop);
    if (!browser)
        return 2;
    g_browser = &browser;
    g_desktop = desktop;
    std::printf("url %s\n", browser->url().c_str());
    std::fflush(stdout);

    Application& app = *Platform::current().application;
    app.setActivationPolicy(ActivationPolicy::regular);
    static std::shared_ptr<AppDelegate> delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>());
    app.setDelegate(delegate.get());

    // Standard input closing ends the program too: the test that started it is gone.
    // The reader blocks on standard input until the process ends (which never joins it).
    static std::thread reader([poster = loop.poster()] {
        for (std::string line; std::getline(std::cin, line);)
            poster.post([line] { command(line); });
        poster.post([] { Platform::current().application->terminate(); });
    });

    linux_platform::TerminationSignals signals([] { Platform::current().application->terminate(); });
    return app.run();
}
