#include "wayland/WaylandApp.h"

#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "base/SharedInstance.h"
#include "capture/InputController.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/DefaultsStore.h"
#include "platform/Platform.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/wayland/WaylandDesktop.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "support/TinyModels.h"
#include "wayland/WestonSession.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace veln::test {

std::unique_ptr<WaylandApp> WaylandApp::launch(WestonSession& session, std::string& failure)
{
    std::unique_ptr<WaylandApp> app(new WaylandApp());
    if (!app->start(session, failure))
        return nullptr;
    return app;
}

bool WaylandApp::start(WestonSession& session, std::string& failure)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "veln-wayland-app-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        failure = "cannot make a data folder";
        return false;
    }
    m_dataFolder = pattern;
    m_environment.emplace(std::map<std::string, std::string>{{"HOME", m_dataFolder},
                                                             {"XDG_DATA_HOME", m_dataFolder + "/data"},
                                                             {"XDG_STATE_HOME", m_dataFolder + "/state"},
                                                             {"XDG_CONFIG_HOME", m_dataFolder + "/config"},
                                                             {"TARNO_GGUF", TinyModels::kDeterministicPath}});
    m_previousLoop = MainLoop::installed();
    MainLoop::install(&m_loop);
    m_installed = true;
    m_platform = linux_platform::makePlatform(Paths::defaultsFile());
    sim::attachDesktop(*m_platform);
    // Nothing of a test leaves the machine: updates, telemetry and downloads find no server.
    m_platform->http = std::make_shared<sim::ScriptedHttpClient>();
    m_pageWindows = std::dynamic_pointer_cast<sim::SimWindowSystem>(m_platform->windows);
    const auto facilities = wayland::addDesktopFacilities(*m_platform);
    if (!facilities.usable) {
        failure = "the session's desktop is not usable: " + facilities.missing;
        return false;
    }
    if (!session.ibus().setGlobalEngine("veln")) {
        failure = "the daemon did not take \"veln\" as the input source";
        return false;
    }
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
            return c && c->input().tapCreated() &&
                   RuntimeStatus::shared().modelState().kind() == RuntimeStatus::ModelState::Kind::ready;
        },
        Millis(30000));
    if (!ready) {
        failure = "the application did not make its key tap or load its model in time";
        return false;
    }
    return true;
}

WaylandApp::~WaylandApp()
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
    m_pageWindows.reset();
    m_platform.reset();
    if (m_installed)
        MainLoop::install(m_previousLoop);
    m_environment.reset();
    if (!m_dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dataFolder, ignored);
    }
}

AppCoordinator& WaylandApp::coordinator()
{
    return *m_services->coordinator();
}

std::string WaylandApp::suggestion()
{
    return coordinator().overlay().currentSuggestion();
}

bool WaylandApp::pageShowsAGhost() const
{
    const auto panels = m_pageWindows->overlayPanels();
    return std::any_of(panels.begin(), panels.end(), [](const auto& panel) { return panel->isVisible(); });
}

namespace {

AXElement focusedElement(Accessibility& ax)
{
    return ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
}

} // namespace

std::string WaylandApp::focusedText()
{
    auto& ax = *m_platform->accessibility;
    const AXElement focused = focusedElement(ax);
    if (!focused)
        return "<no focused element>";
    return ax.copyAttribute(focused, "AXValue").value.asString().value_or("<unreadable>");
}

bool WaylandApp::focusedIsSecure()
{
    auto& ax = *m_platform->accessibility;
    const AXElement focused = focusedElement(ax);
    return focused && ax.copyAttribute(focused, "AXSubrole").value.asString() == "AXSecureTextField";
}

std::string WaylandApp::windowsOnTheBus()
{
    std::string text = "in front: ";
    if (const auto front = m_platform->workspace->frontmostApplication())
        text += front->localizedName + " (" + std::to_string(front->pid) + ")";
    else
        text += "none";
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return text;
    const int apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!app)
            continue;
        gchar* name = atspi_accessible_get_name(app, nullptr);
        const int windows = atspi_accessible_get_child_count(app, nullptr);
        for (int w = 0; w < windows; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (!window)
                continue;
            AtspiStateSet* states = atspi_accessible_get_state_set(window);
            text += std::string("; ") + (name ? name : "?") + " (" +
                    std::to_string(atspi_accessible_get_process_id(app, nullptr)) + ")" +
                    (states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE) ? " active" : "");
            if (states)
                g_object_unref(states);
            g_object_unref(window);
        }
        g_free(name);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return text;
}

bool WaylandApp::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return m_loop.runUntil(done, std::chrono::duration_cast<Millis>(timeout));
}

} // namespace veln::test
