#include "platform/web/PageOpener.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "platform/sim/SimApplication.h"
#include "platform/web/DesktopServer.h"

namespace veln::web {

bool PageOpener::opensPage(Request request, std::size_t connectedPages, bool openingUnderway)
{
    switch (request) {
    case Request::launch:
    case Request::reopen:
        return false;
    case Request::launchToShow:
    case Request::reopenToShow:
    case Request::statusMenuWindow:
        return connectedPages == 0 && !openingUnderway;
    }
    return false;
}

PageOpener::PageOpener(const DesktopServer& server, std::shared_ptr<const sim::SimApplication> application, Open open)
    : m_server(server), m_application(std::move(application)), m_open(std::move(open))
{
}

bool PageOpener::openingUnderway() const
{
    // A stream opened since means the page arrived; whether it is still there is openStreams()'s.
    return m_lastOpening && m_server.streamsOpened() == m_lastOpening->streamsOpenedBefore &&
           MainLoop::main().now() - m_lastOpening->at < openingTime;
}

bool PageOpener::request(Request request)
{
    const std::size_t connected = m_server.openStreams();
    const bool underway = openingUnderway();
    if (!opensPage(request, connected, underway)) {
        // Said only where the page was asked for, so a request that came to nothing can be told apart.
        if (opensPage(request, 0, false))
            logLine(connected > 0 ? "Page: not opened again, a page shows the windows already"
                                  : "Page: not opened again, the one handed to the browser has not connected yet");
        return false;
    }
    const std::uint64_t streamsBefore = m_server.streamsOpened();
    if (!m_open || !m_open(m_server.url())) {
        logLine("Page: it could not be handed to a browser");
        return false;
    }
    logLine("Page: handed to the browser");
    m_lastOpening = Opening{MainLoop::main().now(), streamsBefore};
    return true;
}

void PageOpener::runStatusMenuAction(const std::function<void()>& action)
{
    const int activationsBefore = m_application ? m_application->activationCount() : 0;
    action();
    if (m_application && m_application->activationCount() != activationsBefore)
        request(Request::statusMenuWindow);
}

} // namespace veln::web
