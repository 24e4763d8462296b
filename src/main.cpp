// Process entry: the application object with the regular activation policy, one application
// delegate kept for the life of the process, SIGTERM and SIGINT routed to the ordinary terminate
// path, then the event loop. It never returns in practice: the process ends through endProcess().
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "platform/Platform.h"
#include "platform/linux/TerminationSignals.h"

#include <memory>

int main()
{
    using namespace veln;

    static MainLoop loop;
    MainLoop::install(&loop);
    Platform::install(Platform::makeLinux(Paths::defaultsFile()));

    Application& app = *Platform::current().application;
    app.setActivationPolicy(ActivationPolicy::regular);
    // The delegate lives as long as the process; the application object does not own it.
    static std::shared_ptr<AppDelegate> delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>());
    app.setDelegate(delegate.get());

    linux_platform::TerminationSignals signals([] { Platform::current().application->terminate(); });
    return app.run();
}
