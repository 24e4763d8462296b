// Process entry: one running copy per user session (a later launch only asks it to reopen), the
// application object with the regular activation policy, one application
// delegate kept for the life of the process, the simulated desktop served to a browser on the
// loopback address (its address printed as one line; not for a developer mode), the real desktop
// of an X11 session or the input method of a Wayland session in front of it where there is one,
// then the event loop. SIGTERM and SIGINT are routed to the ordinary terminate path first of all. It never
// returns in practice: the process ends through endProcess(), which stops serving first.
// `--help` and `--version` answer before any of that, and an argument not understood starts nothing.
// `--show` (the application menu's entry) also opens the page in the user's browser.
#include "app/AppDelegate.h"
#include "app/BundleResources.h"
#include "app/CommandLine.h"
#include "app/StandardLaunchServices.h"
#include "base/MainLoop.h"
#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Paths.h"
#include "base/SerialExecutor.h"
#include "devtools/LaunchModes.h"
#include "platform/AddressOpener.h"
#include "platform/Application.h"
#include "platform/DesktopChoice.h"
#include "platform/linux/FreedesktopNotifications.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcSystemInfo.h"
#include "platform/linux/RunningCopy.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/StatusBar.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimPlatform.h"
#include "platform/web/DesktopServer.h"
#include "platform/web/PageOpener.h"
#include "platform/web/WebDesktop.h"
#include "prediction/NgramModel.h"
#ifdef VELN_IBUS_ENGINE
#include "platform/ibus/IBusDesktop.h"
#endif
#ifdef VELN_WAYLAND_DESKTOP
#include "platform/wayland/AtspiWorkspace.h"
#include "platform/wayland/WaylandDesktop.h"
#endif
#ifdef VELN_X11_DESKTOP
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11StatusBar.h"
#include "platform/x11/X11Workspace.h"
#endif

#include <cstdio>
#include <memory>

namespace {

// Puts the real desktop's facilities in place of the simulated ones when the session has one (or
// a user forces it). The browser keeps showing the application's own windows and status menu
// either way.
veln::DesktopChoice::Decision chooseDesktop(veln::Platform& platform)
{
    using namespace veln;
    const auto decision = DesktopChoice::choose(DesktopChoice::fromProcess(*platform.defaults), [&platform] {
#ifdef VELN_X11_DESKTOP
        if (!x11::addDesktopFacilities(platform))
            return false;
        // The browser showing this application's windows is this application, not one to type in.
        if (auto workspace = std::dynamic_pointer_cast<x11::X11Workspace>(platform.workspace))
            workspace->setOwnWindowTitle(std::string(web::WebDesktop::pageTitle));
#ifdef VELN_IBUS_ENGINE
        // Applications the user types in through the "Veln" input source get the engine instead.
        logLine(ibus::addInputMethod(platform) ? "Input method: engine registered on the IBus bus"
                                               : "Input method: no IBus daemon");
#endif
        return true;
#else
        (void)platform;
        return false;
#endif
    }, [&platform] {
#ifdef VELN_WAYLAND_DESKTOP
        const auto facilities = wayland::addDesktopFacilities(platform);
        if (!facilities.usable) {
            logLine("Wayland desktop: " + facilities.missing);
            return false;
        }
        if (auto workspace = std::dynamic_pointer_cast<wayland::AtspiWorkspace>(platform.workspace))
            workspace->setOwnWindowTitle(std::string(web::WebDesktop::pageTitle));
        logLine(std::string("Wayland desktop: reading on the accessibility bus, keys and ghost through the IBus "
                            "engine, clipboard ") +
                (facilities.x11Clipboard ? "through the X server" : "of this process only"));
        return true;
#else
        (void)platform;
        return false;
#endif
    });
    logLine("Desktop: " + decision.reason);
    return decision;
}

// A later launch: the first copy opens its control panel and tells where its page is (and, asked
// to show it, opens the page where none is open). Nothing of this process's own (stores,
// desktop, model) is made.
int askRunningCopyToReopen(bool showPage)
{
    using namespace veln;
    using linux_platform::RunningCopy;
    const auto url = RunningCopy::askToReopen(Paths::runtimeFolder(), Millis(5000),
                                              showPage ? RunningCopy::Request::show : RunningCopy::Request::reopen);
    if (!url) {
        std::fprintf(stderr, "Veln is already running, but it did not answer; try again in a moment\n");
        return 1;
    }
    std::fprintf(stderr, "Veln: already running; its control panel was brought to the front\n");
    if (!url->empty())
        std::printf("Veln is running at %s\n", url->c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace veln;

    const auto command = CommandLine::parse(argc, argv);
    if (command.action != CommandLine::Action::run)
        return CommandLine::answer(command, stdout, stderr);

    static MainLoop loop;
    MainLoop::install(&loop);
    // One copy per user session: a second launch (the login item and a start by hand) would tap
    // the same keys and overwrite the first one's settings. It only asks the first to reopen.
    static std::unique_ptr<linux_platform::RunningCopy> runningCopy;
    if (!LaunchModes::firstPresent()) {
        auto claim = linux_platform::RunningCopy::claim(Paths::runtimeFolder());
        if (claim.otherRuns)
            return askRunningCopyToReopen(command.showPage);
        if (!claim.error.empty())
            std::fprintf(stderr, "Veln: %s; a second copy cannot be told apart from this one\n", claim.error.c_str());
        runningCopy = std::move(claim.first);
    }
    // Routed before anything slow starts (serving the page, loading a model), so a stop request
    // that arrives early still saves and quits cleanly. The task runs once the loop does.
    static linux_platform::TerminationSignals signals([] { Platform::current().application->terminate(); });
    // The real Linux facilities; the desktop (other applications, their text fields, the key
    // stream) is the simulated one, which the page in the browser shows and drives.
    static std::unique_ptr<web::WebDesktop> browser;
    auto platform = linux_platform::makePlatform(Paths::defaultsFile());
    auto desktop = sim::attachDesktop(*platform, [](int status) {
        // The page's stream is closed before the process goes, so the browser says so at once.
        if (browser)
            browser->stop();
        // The process ends without running destructors: the socket later launches ask is taken
        // away here, and the lock goes with the process.
        runningCopy.reset();
        linux_platform::exitProcess(status);
    });
    if (auto bundle = std::dynamic_pointer_cast<sim::MemoryAppBundle>(platform->bundle))
        bundle->setData("releases", "json", std::string(BundleResources::releasesJson));
    Platform::install(platform);
    // A developer mode runs without a desktop to look at: it owns standard output and then ends.
    if (!LaunchModes::firstPresent())
        browser = web::WebDesktop::start(*platform, desktop);
    // After the browser took the simulated windows and status bar it shows: the real desktop
    // wraps them.
    const auto choice = chooseDesktop(*platform);
    // The windows tell the user where to type from it.
    if (auto info = std::dynamic_pointer_cast<linux_platform::ProcSystemInfo>(platform->systemInfo))
        info->setDesktop(choice.desktop);
    // On the real desktop notices go to its notification service; on the simulated one the page
    // shows them as banners.
    const bool sessionDesktop = choice.desktop != DesktopChoice::Desktop::simulated;
    if (sessionDesktop)
        platform->notifications = std::make_shared<linux_platform::FreedesktopNotifications>();
    // The page goes to the user's browser with xdg-open whichever desktop was taken: with the
    // simulated one too, the page is the only place the windows show. Without a display nobody
    // is at the screen (xdg-open would try a terminal's browser): the printed address is all.
    static std::unique_ptr<web::PageOpener> pageOpener;
    if (browser) {
        auto opening = std::make_shared<SerialExecutor>("page-opener");
        pageOpener = std::make_unique<web::PageOpener>(
            browser->server(), std::dynamic_pointer_cast<sim::SimApplication>(platform->application),
            [processes = platform->processes, opening](const std::string& url) {
                return (Environment::isPresent("DISPLAY") || Environment::isPresent("WAYLAND_DISPLAY")) &&
                       openAddress(processes, *opening, url);
            });
#ifdef VELN_X11_DESKTOP
        if (auto tray = std::dynamic_pointer_cast<x11::X11StatusBar>(platform->statusBar))
            tray->runActionsThrough([](const std::function<void()>& action) { pageOpener->runStatusMenuAction(action); });
#endif
    }
    if (runningCopy && browser) {
        // The later launch prints the address on its own output, where whoever started it looks
        // (scripts/run opens it): printed here too, the page would open twice.
        runningCopy->serve([](linux_platform::RunningCopy::Request request) {
            Platform::current().application->reopen();
            pageOpener->request(request == linux_platform::RunningCopy::Request::show ? web::PageOpener::Request::reopenToShow
                                                                                      : web::PageOpener::Request::reopen);
            return browser ? browser->url() : std::string();
        });
    }
    if (!LaunchModes::firstPresent()) {
        // Standard output keeps its one line for the desktop in the browser; a session with a
        // display hears why its desktop was or was not taken.
        if (sessionDesktop)
            std::printf("Veln: %s\n", choice.reason.c_str());
        else if (Environment::isPresent("DISPLAY") || Environment::isPresent("WAYLAND_DISPLAY"))
            std::fprintf(stderr, "Veln: %s\n", choice.reason.c_str());
        // The engine serves only the applications whose input source it is.
        if (choice.desktop == DesktopChoice::Desktop::wayland)
            std::printf("Veln: suggestions appear where the \"Veln\" input source is chosen\n");
        if (sessionDesktop && !(platform->statusBar && platform->statusBar->shownInSessionTray()))
            std::printf("Veln: this session has no tray: the status menu is in the browser page's menu bar\n");
        if (browser)
            std::printf("Veln is running at %s\n", browser->url().c_str());
        else
            std::fprintf(stderr, "Veln: the desktop could not be served on the loopback address\n");
        std::fflush(stdout);
        if (pageOpener && !pageOpener->request(command.showPage ? web::PageOpener::Request::launchToShow
                                                                : web::PageOpener::Request::launch) &&
            command.showPage)
            std::fprintf(stderr, "Veln: no browser to open the page in (no display, or no xdg-open); open the address above\n");
    }

    Application& app = *Platform::current().application;
    app.setActivationPolicy(ActivationPolicy::regular);
    // The delegate lives as long as the process; the application object does not own it.
    StandardLaunchServices::Hooks hooks;
    // Saving prunes first, and only happens when something was learned since the last save.
    hooks.saveNgramModelIfDirty = [] { NgramModel::saveSharedIfDirty(); };
    static std::shared_ptr<AppDelegate> delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>(std::move(hooks)));
    app.setDelegate(delegate.get());

    return app.run();
}
