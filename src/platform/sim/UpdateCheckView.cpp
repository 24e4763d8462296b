#include "platform/sim/UpdateCheckView.h"

#include "base/HtmlText.h"

namespace veln::sim {

std::string UpdateCheckView::versionLine(const std::string& version)
{
    return "This is Veln " + version + ".";
}

std::string UpdateCheckView::html() const
{
    using HtmlText::escape;
    return "<div class=\"update-check\"><span class=\"appicon\"></span><div class=\"uc-heading\">" + escape(heading)
        + "</div><p class=\"uc-version\">" + escape(versionLine(m_version)) + "</p><p class=\"uc-note\">"
        + escape(explanation) + "</p></div>";
}

std::string UpdateCheckView::outline() const
{
    return std::string("updateCheck heading=\"") + heading + "\"\n  text \"" + versionLine(m_version) + "\"\n  text \""
        + explanation + "\"\n";
}

} // namespace veln::sim
