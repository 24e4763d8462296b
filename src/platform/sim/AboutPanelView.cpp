#include "platform/sim/AboutPanelView.h"

#include "base/HtmlText.h"

#include <cstdio>

namespace veln::sim {

namespace {

std::string points(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0fpx", value);
    return buf;
}

} // namespace

std::string AboutPanelView::html() const
{
    using HtmlText::escape;
    std::string out = "<div class=\"about\"><span class=\"appicon big\"></span>";
    out += "<div class=\"about-name\">" + escape(m_options.applicationName) + "</div>";
    out += "<div class=\"about-version\">Version " + escape(m_options.applicationVersion) + "</div>";
    out += "<div class=\"about-credits\">";
    for (const TextRun& run : m_options.credits.runs) {
        std::string style = "font-size:" + points(run.fontSize) + ";";
        if (run.bold)
            style += "font-weight:700;";
        if (run.color == TextColor::secondaryLabel)
            style += "color:var(--c-secondary);";
        // Links are shown, not followed: the simulated desktop opens nothing outside.
        const char* cls = run.link ? "run link" : "run";
        out += std::string("<span class=\"") + cls + "\" data-s=\"" + escape(style) + "\"";
        if (run.link)
            out += " title=\"" + escape(*run.link) + "\"";
        out += ">" + escape(run.text) + "</span>";
    }
    out += "</div><div class=\"about-copyright\">" + escape(m_options.copyright) + "</div></div>";
    return out;
}

std::string AboutPanelView::outline() const
{
    std::string out = "about name=\"" + m_options.applicationName + "\" version=\"" + m_options.applicationVersion + "\"\n";
    for (const TextRun& run : m_options.credits.runs)
        out += "  run \"" + run.text + "\"" + (run.link ? " link=\"" + *run.link + "\"" : "") + "\n";
    out += "  copyright \"" + m_options.copyright + "\"\n";
    return out;
}

} // namespace veln::sim
