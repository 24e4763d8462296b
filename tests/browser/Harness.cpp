// The program the browser tests drive: veln as main() composes it (the Linux facilities around the
// simulated desktop, served to a browser), plus a few lines on standard input that stand in for
// what the tests cannot do through the page:
//   overlay <x> <y> <width> <height> <inline|pill> <text…>   presents an overlay panel (screen points)
//   hide                                                       orders it out
//   quit                                                       ends the program as Quit does
// Each command answers "ok" on standard output once done.
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "platform/Application.h"
#include "platform/OverlayPanel.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/sim/SimPlatform.h"
#include "platform/web/WebDesktop.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace veln;

std::shared_ptr<OverlayPanel> g_panel;

void command(const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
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
    } else if (verb == "hide") {
        if (g_panel)
            g_panel->orderOut();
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
    Platform::install(platform);
    browser = web::WebDesktop::start(*platform, desktop);
    if (!browser)
        return 2;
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
