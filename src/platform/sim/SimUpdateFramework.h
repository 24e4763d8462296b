// The update framework on a machine that must not download or install anything: a started
// controller whose user-initiated check reports the allowed channels in the system log and in
// memory, and answers the user in a window of its own: the version installed, and that new
// versions come from wherever it was installed. Main thread.
#pragma once

#include "platform/AppBundle.h"
#include "platform/SystemLog.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"
#include "platform/UpdateFramework.h"

#include <string>
#include <vector>

namespace veln::sim {

class SimUpdateFramework final : public UpdateFramework {
public:
    // Without `windows` the answer is only logged; the version is the bundle's short version.
    explicit SimUpdateFramework(std::shared_ptr<SystemLog> log, std::shared_ptr<WindowSystem> windows = {},
                                std::shared_ptr<AppBundle> bundle = {})
        : m_log(std::move(log)), m_windows(std::move(windows)), m_bundle(std::move(bundle))
    {
    }

    std::unique_ptr<UpdaterController> makeStandardController(bool startingUpdater, UpdaterDelegate* delegate) override;

    int controllersMade() const { return m_controllersMade; }
    // One line per user-initiated check, as written to the system log.
    const std::vector<std::string>& checkReports() const { return m_reports; }
    // The window of the last answer while it is open.
    std::shared_ptr<Window> answerWindow() const;

private:
    class Controller;
    void showAnswer();

    std::shared_ptr<SystemLog> m_log;
    std::shared_ptr<WindowSystem> m_windows;
    std::shared_ptr<AppBundle> m_bundle;
    std::shared_ptr<Window> m_answer;
    int m_controllersMade = 0;
    std::vector<std::string> m_reports;
};

} // namespace veln::sim
