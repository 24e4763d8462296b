// The support window: the service's "/donate" page in a small window with an embedded web view.
// Links that leave the service's own address open in the user's browser instead, through the
// process runner on a worker of this window's own. One shared instance for the life of the
// process; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/SerialExecutor.h"
#include "platform/ProcessRunner.h"
#include "platform/WebView.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {

class DonateWindow {
public:
    // The program that opens an address in the user's browser.
    static constexpr const char* browserOpener = "/usr/bin/xdg-open";

    static DonateWindow& shared();
    static void resetShared();

    // Opens or raises the window; a new window (and a fresh page load) only after a close.
    void show();

    ~DonateWindow();

    // The request that opens `url` in the user's browser, the address as one argument; nothing
    // for an address that must not be handed out (anything but http or https).
    static std::optional<ProcessRequest> externalOpenRequest(const std::string& url);

    const std::shared_ptr<Window>& window() const { return m_window; }
    std::shared_ptr<WebView> webView() const;
    const std::optional<std::string>& url() const { return m_url; }

private:
    DonateWindow();
    NavigationDecision decide(const std::string& target);
    // Hands a web address to the user's browser, off the main thread.
    void openInBrowser(const std::string& target);

    std::shared_ptr<Window> m_window;
    std::optional<std::string> m_url;
    // Window callbacks do nothing once the controller is gone.
    AliveToken m_alive;
    // Last, so a link still being opened finishes before anything else goes. Opening a link waits for the opener program; that wait stays off the main thread.
    std::unique_ptr<SerialExecutor> m_linkOpener;
};

} // namespace veln
