#include "app/DonateWindow.h"

#include "base/SharedInstance.h"
#include "base/DebugLog.h"
#include "app/ServiceAddress.h"
#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/Application.h"
#include "platform/WindowSystem.h"

namespace veln {

namespace {
SharedInstance<DonateWindow> g_sharedDonateWindow;
} // namespace

DonateWindow& DonateWindow::shared()
{
    return g_sharedDonateWindow.get([] {
        return std::unique_ptr<DonateWindow>(new DonateWindow());
    });
}

void DonateWindow::resetShared()
{
    g_sharedDonateWindow.reset();
}

DonateWindow::DonateWindow()
    : m_url(ServiceAddress::endpoint("/donate"))
{
}

std::shared_ptr<WebView> DonateWindow::webView() const
{
    return m_window ? std::dynamic_pointer_cast<WebView>(m_window->contentView()) : nullptr;
}

DonateWindow::~DonateWindow() = default;

std::optional<ProcessRequest> DonateWindow::externalOpenRequest(const std::string& url)
{
    // Only plain web addresses go to the browser; the address is one argument, never a shell word.
    if (!ServiceAddress::originOf(url))
        return std::nullopt;
    ProcessRequest request;
    request.executable = browserOpener;
    request.arguments = {url};
    request.timeout = Millis(15000);
    return request;
}

NavigationDecision DonateWindow::decide(const std::string& target)
{
    if (ServiceAddress::isServiceAddress(target))
        return NavigationDecision::allow;
    openInBrowser(target);
    return NavigationDecision::cancel;
}

void DonateWindow::openInBrowser(const std::string& target)
{
    auto request = externalOpenRequest(target);
    auto runner = Platform::current().processes;
    if (!request) {
        logLine("Support window: refused to open a link that is not a web address");
        return;
    }
    if (!runner) {
        logLine("Support window: no process runner to open an outside link with");
        return;
    }
    if (!m_linkOpener)
        m_linkOpener = std::make_unique<SerialExecutor>("app.tarno.links", SerialExecutor::OnDestroy::drain);
    m_linkOpener->submit([runner, request = *request] {
        const ProcessResult result = runner->run(request);
        if (!result.succeeded())
            logLine("Support window: the browser could not be opened for a link ("
                    + std::string(result.error ? description(*result.error) : "it reported a failure") + ")");
    });
}

void DonateWindow::show()
{
    VELN_ASSERT_MAIN();
    if (!m_window) {
        auto web = std::make_shared<WebView>(WebViewConfiguration{.javaScriptCanOpenWindowsAutomatically = false},
                                             Size{460, 640});
        // A window that outlives its controller opens nothing.
        web->setNavigationPolicy(m_alive.guard([this](const std::string& target) { return decide(target); },
                                               NavigationDecision::cancel));
        // Where the page cannot be drawn in the window, its button opens it in the user's browser.
        web->setExternalOpener(m_alive.guard([this](const std::string& url) { openInBrowser(url); }));
        web->setEmptyText("Veln has no support page on this computer: no web service address is set.");
        if (m_url)
            web->load(*m_url);
        auto window = Platform::current().windows->makeWindow(
            web, {WindowStyle::titled, WindowStyle::closable, WindowStyle::fullSizeContentView});
        window->setTitle("Support Veln");
        window->setTitlebarAppearsTransparent(true);
        window->setTitleHidden(true);
        window->setMovableByBackground(true);
        window->setReleasedWhenClosed(false);
        window->center();
        m_window = window;
        std::weak_ptr<Window> closing = window;
        window->onWillClose(m_alive.guard([this, closing] {
            if (m_window == closing.lock())
                m_window.reset();
        }));
    }
    Platform::current().application->activate(true);
    m_window->makeKeyAndOrderFront();
}

} // namespace veln
