// An embedded web view: loads one address and asks its navigation policy before following a link.
// A desktop drawn in a browser page cannot frame another site's page (the page's own policy
// forbids it), so there the view shows the address it holds and offers to open it in the user's
// browser through its owner's opener; loads and link decisions are recorded. Main thread.
#pragma once

#include "platform/View.h"

#include <functional>
#include <string>
#include <vector>

namespace veln {

struct WebViewConfiguration {
    bool javaScriptCanOpenWindowsAutomatically = false;
};

enum class NavigationDecision { allow, cancel };

class WebView final : public View {
public:
    using NavigationPolicy = std::function<NavigationDecision(const std::string& url)>;

    WebView(WebViewConfiguration configuration, Size size) : m_configuration(configuration), m_size(size) {}

    // The node of the button that opens the current address in the user's browser.
    static constexpr const char* openInBrowserId = "openInBrowser";

    std::string viewName() const override { return "WebView"; }
    std::string html() const override;
    std::string outline() const override;
    bool dispatch(const ViewEvent& event) override;
    Size fittingSize() const override { return m_size; }
    const WebViewConfiguration& configuration() const { return m_configuration; }

    // Loads the address without asking the policy: the owner chose it.
    void load(const std::string& url) { m_loads.push_back(url); }
    // Asked for every later navigation (a link the user follows, a redirect, a script).
    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }

    // The page navigates to `url`; true when the view followed it.
    bool navigate(const std::string& url)
    {
        if (m_policy && m_policy(url) == NavigationDecision::cancel)
            return false;
        m_loads.push_back(url);
        return true;
    }
    const std::vector<std::string>& loads() const { return m_loads; }

    // Opens an address in the user's browser; without one the view offers no button.
    void setExternalOpener(std::function<void(const std::string& url)> opener) { m_opener = std::move(opener); }
    // What the view says while it has loaded nothing.
    void setEmptyText(std::string text) { m_emptyText = std::move(text); }

private:
    WebViewConfiguration m_configuration;
    Size m_size;
    NavigationPolicy m_policy;
    std::vector<std::string> m_loads;
    std::function<void(const std::string&)> m_opener;
    std::string m_emptyText = "There is no page to show.";
};

} // namespace veln
