// The update framework on a machine that must not download or install anything: a started
// controller whose user-initiated check only reports the allowed channels, in the system log and
// in memory. Main thread.
#pragma once

#include "platform/SystemLog.h"
#include "platform/UpdateFramework.h"

#include <string>
#include <vector>

namespace veln::sim {

class SimUpdateFramework final : public UpdateFramework {
public:
    explicit SimUpdateFramework(std::shared_ptr<SystemLog> log) : m_log(std::move(log)) {}

    std::unique_ptr<UpdaterController> makeStandardController(bool startingUpdater, UpdaterDelegate* delegate) override;

    int controllersMade() const { return m_controllersMade; }
    // One line per user-initiated check, as written to the system log.
    const std::vector<std::string>& checkReports() const { return m_reports; }

private:
    class Controller;
    std::shared_ptr<SystemLog> m_log;
    int m_controllersMade = 0;
    std::vector<std::string> m_reports;
};

} // namespace veln::sim
