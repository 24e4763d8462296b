#include "x11/e2e/DesktopApp.h"

#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/DebugLog.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/SharedInstance.h"
#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/DefaultsStore.h"
#include "platform/EventSystem.h"
#include "platform/Platform.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11OverlayPanel.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "support/ScreenPng.h"
#include "support/TinyModels.h"
#include "x11/HeadlessDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace veln::test {

namespace {

// Remembers what the application asks its overlay panels to show, and passes it on unchanged.
class RecordedOverlayPanel final : public OverlayPanel {
public:
    RecordedOverlayPanel(std::shared_ptr<OverlayPanel> panel, DesktopApp::Overlay& record)
        : m_panel(std::move(panel))
        , m_record(record)
    {
    }

    void setIcon(const Image& icon) override { m_panel->setIcon(icon); }
    void present(const OverlayLayout& layout, Rect frame, OverlayTransition transition) override
    {
        const auto started = std::chrono::steady_clock::now();
        m_panel->present(layout, frame, transition);
        m_record.lastPresentTook = std::chrono::steady_clock::now() - started;
        m_record.text = layout.text;
        m_record.frame = frame;
        m_record.visible = true;
        auto* x = dynamic_cast<x11::X11OverlayPanel*>(m_panel.get());
        m_record.window = x ? x->window() : 0;
        ++m_record.presents;
        m_record.lastPresent = std::chrono::steady_clock::now();
    }
    void orderOut() override
    {
        m_panel->orderOut();
        m_record.visible = false;
        ++m_record.hides;
    }
    bool isVisible() const override { return m_panel->isVisible(); }
    Rect frame() const override { return m_panel->frame(); }

private:
    std::shared_ptr<OverlayPanel> m_panel;
    DesktopApp::Overlay& m_record;
};

} // namespace

// The desktop's window system with every overlay panel it makes recorded.
class DesktopApp::Recorder final : public WindowSystem {
public:
    explicit Recorder(std::shared_ptr<WindowSystem> windows) : m_windows(std::move(windows)) {}

    std::shared_ptr<veln::Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) override
    {
        return m_windows->makeWindow(std::move(content), styles);
    }
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override
    {
        return std::make_shared<RecordedOverlayPanel>(m_windows->makeOverlayPanel(), overlay);
    }
    std::vector<std::shared_ptr<veln::Window>> visibleWindows() const override { return m_windows->visibleWindows(); }
    Rect screenFrame() const override { return m_windows->screenFrame(); }
    void setLastWindowClosedHandler(std::function<void()> handler) override
    {
        m_windows->setLastWindowClosedHandler(std::move(handler));
    }

    Overlay overlay;

private:
    std::shared_ptr<WindowSystem> m_windows;
};

// The desktop's key stream, with the key-downs its taps see counted (on the taps' threads).
class DesktopApp::CountedEvents final : public EventSystem {
public:
    // `x11`: the X11 key stream under `events` (the same, or wrapped by the input method's), if any.
    CountedEvents(std::shared_ptr<EventSystem> events, std::shared_ptr<x11::X11EventSystem> x11)
        : m_events(std::move(events)), m_x11(std::move(x11))
    {
    }

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventMask, TapCallback callback) override
    {
        return m_events->createTap(location, placement, options, eventMask,
                                   [this, callback = std::move(callback)](const KeyEvent& key) {
                                       if (key.type == EventType::keyDown) {
                                           std::lock_guard lock(m_mutex);
                                           ++m_downs;
                                           m_lastDown = std::chrono::steady_clock::now();
                                       }
                                       return callback(key);
                                   });
    }
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode, bool keyDown) override
    {
        return m_events->createKeyboardEvent(source, keyCode, keyDown);
    }
    void post(TapLocation location, const KeyEvent& event) override { m_events->post(location, event); }
    bool listenAccessGranted() override { return m_events->listenAccessGranted(); }
    bool requestListenAccess() override { return m_events->requestListenAccess(); }

    int downs() const
    {
        std::lock_guard lock(m_mutex);
        return m_downs;
    }
    std::chrono::steady_clock::time_point lastDown() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastDown;
    }
    // Until the desktop's taps hold what they were last asked to hold (true at once elsewhere).
    bool waitUntilHeld(std::chrono::milliseconds timeout)
    {
        return !m_x11 || m_x11->waitUntilHeld(timeout);
    }

private:
    std::shared_ptr<EventSystem> m_events;
    std::shared_ptr<x11::X11EventSystem> m_x11;
    mutable std::mutex m_mutex;
    int m_downs = 0;
    std::chrono::steady_clock::time_point m_lastDown{};
};

DesktopApp::DesktopApp() = default;

std::unique_ptr<DesktopApp> DesktopApp::launch(Options options, std::string& failure)
{
    std::unique_ptr<DesktopApp> app(new DesktopApp());
    if (!app->start(options, failure))
        return nullptr;
    return app;
}

bool DesktopApp::start(Options options, std::string& failure)
{
    m_session = HeadlessDesktop::shared();
    if (!m_session) {
        failure = HeadlessDesktop::failure();
        return false;
    }
    if (m_session->editor("focus text") != "ok" || m_session->editor("set ") != "ok") {
        failure = "the editor does not answer";
        return false;
    }
    m_user = XOpenDisplay(m_session->display().c_str());
    if (!m_user) {
        failure = "cannot open the session's display";
        return false;
    }

    std::string pattern = (std::filesystem::temp_directory_path() / "veln-e2e-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        failure = "cannot make a data folder";
        return false;
    }
    m_dataFolder = pattern;
    std::map<std::string, std::string> variables{{"HOME", m_dataFolder},
                                                 {"XDG_DATA_HOME", m_dataFolder + "/data"},
                                                 {"XDG_STATE_HOME", m_dataFolder + "/state"},
                                                 {"XDG_CONFIG_HOME", m_dataFolder + "/config"}};
    if (options.deterministicModel)
        variables["TARNO_GGUF"] = TinyModels::kDeterministicPath;
    m_environment.emplace(std::move(variables));

    m_previousLoop = MainLoop::installed();
    MainLoop::install(&m_loop);
    m_platform = linux_platform::makePlatform(Paths::defaultsFile());
    sim::attachDesktop(*m_platform);
    // Nothing of a test leaves the machine: updates, telemetry and downloads find no server.
    m_platform->http = std::make_shared<sim::ScriptedHttpClient>();
    if (!x11::addDesktopFacilities(*m_platform)) {
        failure = "the session's accessibility bus does not answer";
        return false;
    }
    // Until the real desktop brings its own key stream, the one that listens carries the typing.
    if (!std::dynamic_pointer_cast<x11::X11EventSystem>(m_platform->events)) {
        auto events = x11::X11EventSystem::open();
        if (!events) {
            failure = "the session has no XInput2 or XTest";
            return false;
        }
        m_platform->events = std::move(events);
    } else {
        m_holdsKeys = true;
    }
    auto x11Events = std::dynamic_pointer_cast<x11::X11EventSystem>(m_platform->events);
    if (options.addFacilities && !options.addFacilities(*m_platform)) {
        failure = "the facilities asked for could not be added";
        return false;
    }
    m_events = std::make_shared<CountedEvents>(m_platform->events, std::move(x11Events));
    m_platform->events = m_events;
    m_recorder = std::make_shared<Recorder>(m_platform->windows);
    m_platform->windows = m_recorder;
    // A returning user: onboarding and the telemetry question are behind them.
    m_platform->defaults->set("onboarded", true);
    m_platform->defaults->set("askedTelemetry", true);
    Platform::install(m_platform);

    StandardLaunchServices::Hooks hooks;
    hooks.saveNgramModelIfDirty = [] { NgramModel::saveSharedIfDirty(); };
    m_services = std::make_shared<StandardLaunchServices>(std::move(hooks));
    m_delegate = AppDelegate::create(m_services);
    auto& application = static_cast<sim::SimApplication&>(*m_platform->application);
    application.setDelegate(m_delegate.get());
    application.finishLaunching();

    const bool ready = m_loop.runUntil(
        [&] {
            auto* c = m_services->coordinator();
            if (!c || !c->input().tapCreated())
                return false;
            const auto kind = RuntimeStatus::shared().modelState().kind();
            return !options.deterministicModel || kind == RuntimeStatus::ModelState::Kind::ready
                   || kind == RuntimeStatus::ModelState::Kind::error;
        },
        Millis(30000));
    if (!ready) {
        failure = "the application did not make its key tap or load its model in time";
        return false;
    }
    if (options.deterministicModel && RuntimeStatus::shared().modelState().kind() != RuntimeStatus::ModelState::Kind::ready) {
        failure = "the deterministic model did not load";
        return false;
    }
    auto& monitor = coordinator().monitor();
    monitor.onContext = [this, deliver = std::move(monitor.onContext)](const TypingContext& context, const AXElement& element) {
        ++m_readings;
        m_lastReading = std::chrono::steady_clock::now();
        deliver(context, element);
    };
    return true;
}

DesktopApp::~DesktopApp()
{
    if (m_delegate || m_services) {
        m_delegate.reset();
        m_services.reset();
        // The engines' workers finish what they were doing before the stores go.
        m_loop.runUntil([] { return SerialExecutor::allIdle(); }, Millis(10000));
        m_loop.runPending();
    }
    SharedInstances::resetAll();
    m_loop.runPending();
    if (m_platform)
        Platform::install(nullptr);
    m_recorder.reset();
    m_platform.reset();
    MainLoop::install(m_previousLoop);
    m_environment.reset();
    if (m_user)
        XCloseDisplay(m_user);
    if (!m_dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dataFolder, ignored);
    }
}

bool DesktopApp::keysHeld()
{
    return m_events->waitUntilHeld(std::chrono::seconds(5));
}

AppCoordinator& DesktopApp::coordinator()
{
    return *m_services->coordinator();
}

void DesktopApp::type(std::string_view text)
{
    const ::KeyCode shiftKey = XKeysymToKeycode(m_user, XK_Shift_L);
    for (const char c : text) {
        // Printable ASCII: the key symbol is the character; a line feed is Return.
        const KeySym symbol = c == '\n' ? XK_Return : static_cast<unsigned char>(c);
        const ::KeyCode key = XKeysymToKeycode(m_user, symbol);
        if (key == 0)
            continue;
        const bool shifted = XkbKeycodeToKeysym(m_user, key, 0, 0) != symbol;
        if (shifted)
            XTestFakeKeyEvent(m_user, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(m_user, key, True, CurrentTime);
        XTestFakeKeyEvent(m_user, key, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_user, shiftKey, False, CurrentTime);
    }
    XFlush(m_user);
}

void DesktopApp::press(unsigned long keySym)
{
    const ::KeyCode key = XKeysymToKeycode(m_user, keySym);
    XTestFakeKeyEvent(m_user, key, True, CurrentTime);
    XTestFakeKeyEvent(m_user, key, False, CurrentTime);
    XFlush(m_user);
}

void DesktopApp::pressWith(unsigned long modifierSym, unsigned long keySym)
{
    const ::KeyCode modifier = XKeysymToKeycode(m_user, modifierSym);
    const ::KeyCode key = XKeysymToKeycode(m_user, keySym);
    XTestFakeKeyEvent(m_user, modifier, True, CurrentTime);
    XTestFakeKeyEvent(m_user, key, True, CurrentTime);
    XTestFakeKeyEvent(m_user, key, False, CurrentTime);
    XTestFakeKeyEvent(m_user, modifier, False, CurrentTime);
    XFlush(m_user);
}

bool DesktopApp::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return m_loop.runUntil(done, std::chrono::duration_cast<Millis>(timeout));
}

int DesktopApp::tapKeyDowns() const
{
    return m_events->downs();
}

std::chrono::steady_clock::time_point DesktopApp::lastTapKeyDown() const
{
    return m_events->lastDown();
}

const DesktopApp::Overlay& DesktopApp::overlay() const
{
    return m_recorder->overlay;
}

std::optional<DesktopApp::OnScreen> DesktopApp::onScreen(unsigned long window)
{
    XWindowAttributes attributes{};
    if (window == 0 || !XGetWindowAttributes(m_user, window, &attributes))
        return std::nullopt;
    OnScreen placed;
    ::Window child = 0;
    XTranslateCoordinates(m_user, window, DefaultRootWindow(m_user), 0, 0, &placed.x, &placed.y, &child);
    placed.width = attributes.width;
    placed.height = attributes.height;
    placed.viewable = attributes.map_state == IsViewable;
    placed.overrideRedirect = attributes.override_redirect;
    return placed;
}

int DesktopApp::screenHeight() const
{
    return DisplayHeight(m_user, DefaultScreen(m_user));
}

namespace {

AXElement focusedElement(Accessibility& ax)
{
    return ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
}

} // namespace

std::optional<std::string> DesktopApp::focusedText()
{
    auto& ax = *m_platform->accessibility;
    const AXElement e = focusedElement(ax);
    return e ? ax.copyAttribute(e, "AXValue").value.asString() : std::nullopt;
}

std::optional<std::int64_t> DesktopApp::focusedCaret()
{
    auto& ax = *m_platform->accessibility;
    const AXElement e = focusedElement(ax);
    if (!e)
        return std::nullopt;
    const auto range = ax.copyAttribute(e, "AXSelectedTextRange").value.asRange();
    return range ? std::optional<std::int64_t>(range->location) : std::nullopt;
}

std::optional<Rect> DesktopApp::focusedBounds(std::int64_t location, std::int64_t length)
{
    auto& ax = *m_platform->accessibility;
    const AXElement e = focusedElement(ax);
    if (!e)
        return std::nullopt;
    return ax.copyParameterizedAttribute(e, "AXBoundsForRange", AXValue(AXRange{location, length})).value.asRect();
}

bool DesktopApp::saveScreenshot(const std::string& path)
{
    const int width = DisplayWidth(m_user, DefaultScreen(m_user));
    const int height = screenHeight();
    XImage* image = XGetImage(m_user, DefaultRootWindow(m_user), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool written =
        writeScreenPng(path, width, height, [&](int x, int y) { return static_cast<std::uint32_t>(XGetPixel(image, x, y)); });
    XDestroyImage(image);
    return written;
}

::testing::AssertionResult DesktopApp::typeUntilGhost(const std::string& typed, const std::string& expectedLeft,
                                                      GhostShown shown, std::chrono::milliseconds* readWithin)
{
    const int presents = overlay().presents;
    type(typed);
    const auto sent = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> read;
    const bool ghost = runUntil([&] {
        const auto& context = coordinator().latestContext();
        const bool allRead = context && context->leftText == expectedLeft;
        if (allRead && !read)
            read = std::chrono::steady_clock::now();
        return allRead && overlay().visible && overlay().presents > presents
               && (!shown.overlayText || overlay().text == kContinuation)
               && (!shown.suggestion || coordinator().overlay().currentSuggestion() == kContinuation);
    });
    if (readWithin)
        *readWithin = std::chrono::duration_cast<std::chrono::milliseconds>(read.value_or(sent + std::chrono::hours(1)) - sent);
    // A person sees the ghost before pressing one of its keys; on a busy machine the key tap may
    // still be taking hold of them when it shows (such a key then reaches the application alone).
    if (ghost && !keysHeld())
        return ::testing::AssertionFailure() << "the ghost shows, but the key tap does not hold its keys";
    if (ghost)
        return ::testing::AssertionSuccess();
    const auto& context = coordinator().latestContext();
    return ::testing::AssertionFailure() << "the field holds \"" << focusedText().value_or("<unreadable>")
                                         << "\"; no ghost for \"" << typed << "\": the application read \""
                                         << (context ? context->leftText : std::string("<nothing>"))
                                         << "\", the overlay shows \"" << overlay().text << "\""
                                         << (overlay().visible ? "" : " (hidden)");
}

std::string DesktopApp::focusedTextBecomes(const std::string& expected, std::chrono::milliseconds timeout)
{
    std::string text;
    runUntil(
        [&] {
            text = focusedText().value_or("<unreadable>");
            return text == expected;
        },
        timeout);
    return text;
}

void DesktopApp::printLog()
{
    for (const std::string& line : DebugLog::shared().lines())
        std::fprintf(stderr, "log: %s\n", line.c_str());
}

} // namespace veln::test
