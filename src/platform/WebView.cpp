#include "platform/WebView.h"

#include "base/HtmlText.h"

namespace veln {

std::string WebView::html() const
{
    using HtmlText::escape;
    if (m_loads.empty())
        return "<div class=\"webview\"><p class=\"wv-note\">" + escape(m_emptyText) + "</p></div>";
    std::string out = "<div class=\"webview\"><p class=\"wv-note\">This page opens in your web browser.</p>";
    out += "<p class=\"wv-url\">" + escape(m_loads.back()) + "</p>";
    if (m_opener)
        out += std::string("<button type=\"button\" class=\"wv-open\" data-a=\"click\" data-n=\"") + openInBrowserId
            + "\">Open in Browser</button>";
    return out + "</div>";
}

std::string WebView::outline() const
{
    if (m_loads.empty())
        return "webview empty=\"" + m_emptyText + "\"\n";
    return "webview url=\"" + m_loads.back() + "\"" + (m_opener ? " button=\"Open in Browser\"" : "") + "\n";
}

bool WebView::dispatch(const ViewEvent& event)
{
    if (event.type != ViewEvent::Type::click || event.id != openInBrowserId || m_loads.empty() || !m_opener)
        return false;
    m_opener(m_loads.back());
    return true;
}

} // namespace veln
