#include "platform/sim/SimUpdateFramework.h"

#include "platform/sim/UpdateCheckView.h"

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
        m_framework.showAnswer();
    }

private:
    SimUpdateFramework& m_framework;
    bool m_started;
    UpdaterDelegate* m_delegate;
};

void SimUpdateFramework::showAnswer()
{
    if (!m_windows)
        return;
    // One answer window: asked again, it comes to the front; closed, the next check makes it anew.
    if (!m_answer || !m_answer->isVisible()) {
        const std::string version = m_bundle ? m_bundle->infoString("CFBundleShortVersionString", "?") : "?";
        m_answer = m_windows->makeWindow(std::make_shared<UpdateCheckView>(version),
                                         {WindowStyle::titled, WindowStyle::closable});
        m_answer->setTitle(UpdateCheckView::heading);
        m_answer->center();
    }
    m_answer->makeKeyAndOrderFront();
}

std::shared_ptr<Window> SimUpdateFramework::answerWindow() const
{
    return m_answer && m_answer->isVisible() ? m_answer : nullptr;
}

std::unique_ptr<UpdaterController> SimUpdateFramework::makeStandardController(bool startingUpdater,
                                                                              UpdaterDelegate* delegate)
{
    ++m_controllersMade;
    return std::make_unique<Controller>(*this, startingUpdater, delegate);
}

} // namespace veln::sim
