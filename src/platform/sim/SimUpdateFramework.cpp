#include "platform/sim/SimUpdateFramework.h"

namespace veln::sim {

class SimUpdateFramework::Controller final : public UpdaterController {
public:
    Controller(SimUpdateFramework& framework, bool started, UpdaterDelegate* delegate)
        : m_framework(framework), m_started(started), m_delegate(delegate)
    {
    }

    bool isStarted() const override { return m_started; }

    void checkForUpdates() override
    {
        std::string channels;
        if (m_delegate) {
            for (const auto& channel : m_delegate->allowedChannels())
                channels += (channels.empty() ? "" : ", ") + channel;
        }
        std::string line = "Update check requested; allowed channels: "
            + (channels.empty() ? std::string("default only") : "default, " + channels)
            + "; updates are not downloaded or installed on this platform";
        if (m_framework.m_log)
            m_framework.m_log->write("app.tarno", "updates", LogLevel::info, line, LogPrivacy::publicText);
        m_framework.m_reports.push_back(std::move(line));
    }

private:
    SimUpdateFramework& m_framework;
    bool m_started;
    UpdaterDelegate* m_delegate;
};

std::unique_ptr<UpdaterController> SimUpdateFramework::makeStandardController(bool startingUpdater,
                                                                              UpdaterDelegate* delegate)
{
    ++m_controllersMade;
    return std::make_unique<Controller>(*this, startingUpdater, delegate);
}

} // namespace veln::sim
