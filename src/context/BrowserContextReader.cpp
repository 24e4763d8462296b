#include "context/BrowserContextReader.h"

#include "base/Text.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "platform/ProcessRunner.h"

#include <array>
#include <mutex>
#include <set>


namespace veln::BrowserContextReader {

namespace {
struct Entry {
    std::string_view bundleID;
    std::string_view appName;
    bool safari;
    bool scriptable = true;
};

// Variant builds are addressed by the main product's name.
// The browsers of a Linux desktop, by the program file's name X11 gives them, follow.
constexpr std::array<Entry, 28> kBrowsers{{
    {"company.thebrowser.Browser", "Arc", false},
    {"company.thebrowser.dia", "Dia", false},
    {"com.google.Chrome", "Google Chrome", false},
    {"com.google.Chrome.canary", "Google Chrome", false},
    {"com.brave.Browser", "Brave Browser", false},
    {"com.brave.Browser.beta", "Brave Browser", false},
    {"com.microsoft.edgemac", "Microsoft Edge", false},
    {"com.vivaldi.Vivaldi", "Vivaldi", false},
    {"com.operasoftware.Opera", "Opera", false},
    {"com.apple.Safari", "Safari", true},
    {"com.apple.SafariTechnologyPreview", "Safari", true},
    {"firefox", "Firefox", false, false},
    {"firefox-esr", "Firefox", false, false},
    {"firefox-bin", "Firefox", false, false},
    {"librewolf", "LibreWolf", false, false},
    {"chromium", "Chromium", false, false},
    {"chromium-browser", "Chromium", false, false},
    {"chrome", "Google Chrome", false, false},
    {"google-chrome", "Google Chrome", false, false},
    {"google-chrome-stable", "Google Chrome", false, false},
    {"brave", "Brave Browser", false, false},
    {"brave-browser", "Brave Browser", false, false},
    {"vivaldi-bin", "Vivaldi", false, false},
    {"vivaldi", "Vivaldi", false, false},
    {"msedge", "Microsoft Edge", false, false},
    {"microsoft-edge", "Microsoft Edge", false, false},
    {"epiphany", "Epiphany", false, false},
    {"epiphany-browser", "Epiphany", false, false},
}};

constexpr std::string_view kScriptMiddle = "\"\n  if (count of windows) is 0 then return \"\"\n";
constexpr std::string_view kChromiumBody = "  set u to URL of active tab of front window\n"
                                           "      set ti to title of active tab of front window\n";
constexpr std::string_view kSafariBody = "  set u to URL of front document\n"
                                         "      set ti to name of front document\n";
constexpr std::string_view kScriptEnd = "  return u & linefeed & ti\nend tell";

// Browsers with a query running now. A second query to a browser that has not answered the first
// would only pile up behind it.
std::mutex g_inFlightMutex;
std::set<std::string, std::less<>> g_inFlight;

class InFlight {
public:
    explicit InFlight(std::string_view bundleID)
    {
        std::lock_guard lock(g_inFlightMutex);
        m_claimed = g_inFlight.emplace(bundleID).second;
        if (m_claimed)
            m_bundleID = bundleID;
    }
    ~InFlight()
    {
        if (!m_claimed)
            return;
        std::lock_guard lock(g_inFlightMutex);
        g_inFlight.erase(m_bundleID);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    bool claimed() const { return m_claimed; }

private:
    bool m_claimed = false;
    std::string m_bundleID;
};

std::optional<std::string> runOsascript(ProcessRunner& runner, const std::string& script)
{
    ProcessRequest request;
    request.executable = kScriptRunner;
    request.arguments = {"-e", script};
    request.timeout = kQueryTimeout;
    request.killGrace = kKillGrace;
    request.outputLimit = kMaxScriptOutput;
    const ProcessResult result = runner.run(request);
    // A cut-off answer is not an address and a title.
    if (!result.succeeded() || result.outputTruncated)
        return std::nullopt;
    std::string out = text::trimmed(text::repairUtf8(result.standardOutput));
    if (out.empty())
        return std::nullopt;
    return out;
}

// The text before the first occurrence of `marker` in any letter case (all of it when there is
// none). The markers are ASCII, so comparing ASCII letters without case is enough.
std::string cutAt(std::string_view s, std::string_view marker)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + marker.size() <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < marker.size() && lower(s[i + k]) == marker[k])
            ++k;
        if (k == marker.size())
            return std::string(s.substr(0, i));
    }
    return std::string(s);
}

// Percent-decoding as the system does it: nothing when an escape is malformed or the result is
// not UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size())
            return std::nullopt;
        const int hi = text::hexDigitValue(s[i + 1]);
        const int lo = text::hexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!text::isValidUtf8(out))
        return std::nullopt;
    return out;
}

} // namespace

std::optional<ScriptTarget> target(std::string_view bundleID)
{
    for (const Entry& e : kBrowsers) {
        if (e.bundleID == bundleID)
            return ScriptTarget{std::string(e.appName), e.safari, e.scriptable};
    }
    return std::nullopt;
}

bool scriptRouteAvailable(const ScriptTarget& t)
{
    auto installed = Platform::installed();
    return t.scriptable && installed && installed->processes && installed->processes->canRun(kScriptRunner);
}

std::string frontTabScript(const ScriptTarget& t)
{
    std::string script = "tell application ";
    script += '"';
    script += t.appName;
    script += kScriptMiddle;
    script += t.safariDialect ? kSafariBody : kChromiumBody;
    script += kScriptEnd;
    return script;
}

std::optional<FrontTab> frontTab(std::string_view bundleID, ProcessRunner& runner)
{
    const auto t = target(bundleID);
    if (!t || !t->scriptable)
        return std::nullopt;
    InFlight slot(bundleID);
    if (!slot.claimed())
        return std::nullopt;
    const auto output = runOsascript(runner, frontTabScript(*t));
    if (!output)
        return std::nullopt;
    const auto feed = output->find('\n');
    if (feed == std::string::npos)
        return std::nullopt;
    std::string url = text::trimmed(std::string_view(*output).substr(0, feed));
    std::string title = text::trimmed(std::string_view(*output).substr(feed + 1));
    if (url.empty() || SensitiveContent::isSensitiveURL(url))
        return std::nullopt;
    return FrontTab{std::move(title), std::move(url)};
}

std::optional<FrontTab> frontTab(std::string_view bundleID)
{
    const auto t = target(bundleID);
    if (!t || !scriptRouteAvailable(*t))
        return std::nullopt;
    auto installed = Platform::installed();
    if (!installed || !installed->processes)
        return std::nullopt;
    return frontTab(bundleID, *installed->processes);
}

std::string cleanURL(std::string_view url)
{
    std::string s(url);
    if (const auto scheme = s.find("://"); scheme != std::string::npos)
        s = s.substr(scheme + 3);
    if (s.rfind("www.", 0) == 0)
        s = s.substr(4);
    if (const auto cut = s.find_first_of("?#"); cut != std::string::npos)
        s = s.substr(0, cut);
    if (auto decoded = removingPercentEncoding(s))
        s = std::move(*decoded);
    for (char& c : s)
        if (c == '-')
            c = ' ';
    if (!s.empty() && s.back() == '/')
        s.pop_back();
    return text::graphemePrefix(s, 120);
}

std::string briefURL(std::string_view url)
{
    const std::string cleaned = cleanURL(url);
    const auto first = cleaned.find('/');
    if (first == std::string::npos)
        return cleaned;
    const auto second = cleaned.find('/', first + 1);
    return second == std::string::npos ? cleaned : cleaned.substr(0, second);
}

std::string cleanTitle(std::string_view title)
{
    std::string s(title);
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    for (std::string_view marker : {" for sale ", " | ", " for sale,"})
        s = cutAt(s, marker);
    return text::trimmedWhere(s, [](char32_t cp) { return cp == U' ' || cp == U'\t'; });
}

std::string contextLine(std::string_view title, std::string_view url)
{
    const std::string place = briefURL(url);
    const std::string name = cleanTitle(title);
    if (place.empty() && name.empty())
        return {};
    if (name.empty())
        return "Looking at " + place;
    if (place.empty())
        return "Looking at " + name;
    return "Looking at " + name + " \u2014 " + place;
}

} // namespace veln::BrowserContextReader
