// The support window: the service's "/donate" page in a small window with an embedded web view.
// Links that leave the service's own address open in the user's browser instead. One shared
// instance for the life of the process; main thread.
#pragma once

#include "platform/WebView.h"
#include "platform/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {

class DonateWindow : public std::enable_shared_from_this<DonateWindow> {
public:
    // Runs an argument vector outside the process, never through a shell.
    using ExternalOpener = std::function<void(const std::vector<std::string>& argv)>;

    static DonateWindow& shared();
    static void resetShared();

    // Opens or raises the window; a new window (and a fresh page load) only after a close.
    void show();

    // The argument vector that opens `url` in the user's browser, or nothing for an address that
    // must not be handed out (anything but http or https).
    static std::optional<std::vector<std::string>> externalOpenCommand(const std::string& url);
    // How outside links are opened (the process runner plugs in here). Without one they are
    // only refused, with a diagnostic line.
    static void setExternalOpener(ExternalOpener opener);

    const std::shared_ptr<Window>& window() const { return m_window; }
    std::shared_ptr<WebView> webView() const;
    const std::optional<std::string>& url() const { return m_url; }

private:
    DonateWindow();
    NavigationDecision decide(const std::string& target);

    std::shared_ptr<Window> m_window;
    std::optional<std::string> m_url;
};

} // namespace veln
