// Process entry: the application object with the regular activation policy, one application
// delegate kept for the life of the process, SIGTERM and SIGINT routed to the ordinary terminate
// path, then the event loop. It never returns in practice: the process ends through endProcess().
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "platform/Application.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TerminationSignals.h"
#include "platform/sim/SimPlatform.h"
#include "prediction/NgramModel.h"

#include <memory>

int main()
{
    using namespace veln;

    static MainLoop loop;
    MainLoop::install(&loop);
    // First of all: a request to quit that arrives while the settings load waits on the loop and
    // ends the process as soon as it runs, instead of killing it halfway.
    linux_platform::TerminationSignals signals([] { Platform::current().application->terminate(); });
    // The real Linux facilities; the desktop (other applications, their text fields, the key
    // stream) is the simulated one, which the demo front end drives.
    auto platform = linux_platform::makePlatform(Paths::defaultsFile());
    sim::attachDesktop(*platform, &linux_platform::exitProcess);
    Platform::install(platform);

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
