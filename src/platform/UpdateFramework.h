// The software-update framework: a standard updater controller started at launch, a user-initiated
// check, and a delegate asked which update channels besides the default one are allowed.
// Main thread.
#pragma once

#include <memory>
#include <set>
#include <string>

namespace veln {

class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual std::set<std::string> allowedChannels() = 0;
};

class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual bool isStarted() const = 0;
    // The user asked for a check now.
    virtual void checkForUpdates() = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // The delegate is not owned and must outlive the controller.
    virtual std::unique_ptr<UpdaterController> makeStandardController(bool startingUpdater,
                                                                      UpdaterDelegate* delegate) = 0;
};

} // namespace veln
