// The updater: creates the update framework's standard controller at first use (which starts the
// framework) and answers its question about allowed update channels from the "updateChannel" user
// default. One shared instance for the life of the process. Main thread.
#pragma once

#include "platform/UpdateFramework.h"

#include <memory>
#include <set>
#include <string>

namespace veln {

class Updater final : public UpdaterDelegate {
public:
    static Updater& shared();
    static void resetShared();

    ~Updater() override;

    // "beta" when the default is absent or exactly "beta"; nothing else for any other value, so
    // only the default channel is offered.
    std::set<std::string> allowedChannels() override;

    UpdaterController* controller() const { return m_controller.get(); }
    // The menu's user-initiated check.
    void checkForUpdates();

private:
    Updater();
    std::unique_ptr<UpdaterController> m_controller;
};

} // namespace veln
