#include "platform/web/WebDesktop.h"

#include "base/DebugLog.h"
#include "platform/Application.h"
#include "platform/EventSystem.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/web/DesktopPage.h"
#include "platform/web/DesktopServer.h"
#include "platform/web/StandInEditor.h"

namespace veln::web {

std::unique_ptr<WebDesktop> WebDesktop::start(Platform& platform, std::shared_ptr<sim::Desktop> desktop)
{
    DesktopPage::Parts parts;
    parts.desktop = desktop;
    parts.windows = std::dynamic_pointer_cast<sim::SimWindowSystem>(platform.windows);
    parts.statusBar = std::dynamic_pointer_cast<sim::SimStatusBar>(platform.statusBar);
    parts.application = platform.application;
    parts.events = platform.events;
    parts.notifications = std::dynamic_pointer_cast<sim::SimNotificationCenter>(platform.notifications);
    if (!parts.desktop || !parts.windows || !parts.statusBar || !parts.application || !parts.events) {
        logLine("Desktop in a browser: the platform's desktop is not the simulated one");
        return nullptr;
    }
    std::unique_ptr<WebDesktop> web(new WebDesktop());
    WebDesktop* self = web.get();
    web->m_editor = std::make_shared<StandInEditor>(desktop);
    web->m_server = std::make_unique<DesktopServer>(DesktopServer::Handlers{
        [self](std::uint64_t stream) { self->m_page->connect(stream); },
        [self](const std::string& body) { self->m_page->applyEvents(body); },
    });
    DesktopServer* server = web->m_server.get();
    web->m_page = std::make_unique<DesktopPage>(
        std::move(parts), web->m_editor, [server](const std::string& m) { server->send(m); },
        [server](std::uint64_t stream, const std::string& m) { server->sendTo(stream, m); });
    if (!web->m_server->start())
        return nullptr;
    return web;
}

WebDesktop::~WebDesktop()
{
    stop();
}

void WebDesktop::stop()
{
    if (m_server)
        m_server->stop();
}

std::string WebDesktop::url() const
{
    return m_server->url();
}

} // namespace veln::web
