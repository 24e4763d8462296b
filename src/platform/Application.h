// The application object: activation policy, the event loop (the main loop), activation, the
// standard About panel, the alert sound, reopen and terminate requests, and ending the process.
// One per process, in the Platform bundle; its delegate is not owned. Main thread.
#pragma once

#include "platform/AttributedText.h"

#include <string>

namespace veln {

enum class ActivationPolicy { regular, accessory, prohibited };

struct AboutPanelOptions {
    std::string applicationName;
    std::string applicationVersion;
    AttributedText credits;
    std::string copyright;
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    // The user asked to reopen the running application (for example from the Dock).
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
    virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
    // Last words before the process ends; the handler may end the process itself.
    virtual void applicationWillTerminate() = 0;
};

class Application {
public:
    virtual ~Application() = default;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;

    // Tells the delegate that launching finished, then runs the main loop until the process ends.
    // Returns the exit status when the loop stops without the process ending (simulation).
    virtual int run() = 0;

    // Brings the application to the front; `ignoringOtherApps` as the desktop means it.
    virtual void activate(bool ignoringOtherApps) = 0;
    virtual void showAboutPanel(const AboutPanelOptions& options) = 0;
    // The system's alert sound: a control refusing what the user just did.
    virtual void beep() = 0;

    // Asks the application to quit: the delegate's will-terminate handler runs, then the process
    // ends with status 0. The quit menu item and the termination signals both come here.
    virtual void terminate() = 0;
    // The desktop asks the running application to reopen.
    virtual void reopen() = 0;
    // The window system reports that the last visible window closed.
    virtual void lastWindowClosed() = 0;

    // Flushes every output stream and ends the process at once with `status`, without any
    // further application shutdown. (The simulation records the status and stops the loop.)
    virtual void endProcess(int status) = 0;
};

} // namespace veln
