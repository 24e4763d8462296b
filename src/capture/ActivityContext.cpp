#include "capture/ActivityContext.h"

#include <algorithm>
#include <set>
#include <vector>

namespace veln::ActivityContext {

namespace {

struct Rule {
    ActivityKind kind;
    std::vector<std::string_view> bundleFragments;
    std::vector<std::string_view> nameWords;
};

// Tested in this order; the first match wins. Fragments match anywhere in the lower-cased bundle
// identifier, name words only as whole words of the display name.
const std::vector<Rule>& rules()
{
    static const std::vector<Rule> table{
        {ActivityKind::codeEditor,
         {"com.microsoft.vscode", "com.vscodium", "com.todesktop", "dev.zed", "com.sublimetext",
          "com.apple.dt.xcode", "com.jetbrains", "com.google.android.studio", "com.panic.nova",
          "com.exafunction.windsurf"},
         {"code", "vscode", "vscodium", "xcode", "cursor", "zed", "sublime", "intellij", "pycharm",
          "webstorm", "goland", "rubymine", "phpstorm", "clion", "windsurf", "nova"}},
        {ActivityKind::terminal,
         {"com.apple.terminal", "com.googlecode.iterm2", "dev.warp", "com.mitchellh.ghostty",
          "io.alacritty", "net.kovidgoyal.kitty", "co.zeit.hyper"},
         {"terminal", "iterm", "warp", "ghostty", "alacritty", "kitty", "hyper", "tmux"}},
        {ActivityKind::mail,
         {"com.apple.mail", "com.microsoft.outlook", "com.readdle.smartemail", "it.bloop.airmail",
          "com.superhuman"},
         {"mail", "outlook", "spark", "airmail", "superhuman", "canary"}},
        {ActivityKind::chat,
         {"com.tinyspeck.slackmacgap", "com.hnc.discord", "com.apple.mobilesms",
          "org.whispersystems.signal-desktop", "net.whatsapp", "ph.telegra", "com.microsoft.teams"},
         {"slack", "discord", "messages", "imessage", "telegram", "whatsapp", "signal", "teams",
          "messenger"}},
        {ActivityKind::notes,
         {"notion.id", "md.obsidian", "net.shinyfrog.bear", "com.lukilabs", "com.apple.notes",
          "com.logseq", "com.evernote", "com.agiletortoise.drafts"},
         {"notion", "obsidian", "bear", "craft", "notes", "logseq", "evernote", "drafts", "anytype",
          "roam"}},
        {ActivityKind::document,
         {"com.apple.iwork.pages", "com.microsoft.word", "com.literatureandlatte.scrivener",
          "com.ulyssesapp"},
         {"pages", "word", "scrivener", "ulysses"}},
        {ActivityKind::spreadsheet,
         {"com.apple.iwork.numbers", "com.microsoft.excel"},
         {"numbers", "excel", "sheets"}},
        {ActivityKind::design,
         {"com.figma", "com.bohemiancoding.sketch", "com.adobe", "com.seriflabs", "com.pixelmator"},
         {"figma", "sketch", "photoshop", "illustrator", "affinity", "pixelmator"}},
        {ActivityKind::browser,
         {"com.apple.safari", "com.google.chrome", "org.mozilla.firefox", "company.thebrowser",
          "com.brave", "com.microsoft.edgemac", "com.vivaldi", "com.operasoftware", "com.kagi"},
         {"safari", "chrome", "firefox", "arc", "brave", "edge", "vivaldi", "opera", "orion"}},
    };
    return table;
}

bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string lower(std::string_view in)
{
    std::string out(in);
    for (char& c : out) {
        if (isAsciiUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// First letter of each blank-separated word upper case, the rest lower case ("fooBar" -> "Foobar").
std::string capitalised(std::string_view in)
{
    std::string out(in);
    bool atWordStart = true;
    for (char& c : out) {
        if (isSpace(c)) {
            atWordStart = true;
            continue;
        }
        if (atWordStart && isAsciiLower(c))
            c = static_cast<char>(c - 'a' + 'A');
        else if (!atWordStart && isAsciiUpper(c))
            c = static_cast<char>(c - 'A' + 'a');
        atWordStart = false;
    }
    return out;
}

std::string friendlyName(std::string_view bundleID)
{
    std::string_view last;
    std::size_t start = 0;
    while (start <= bundleID.size()) {
        std::size_t dot = bundleID.find('.', start);
        if (dot == std::string_view::npos)
            dot = bundleID.size();
        if (dot > start)
            last = bundleID.substr(start, dot - start);
        start = dot + 1;
    }
    if (last.empty())
        return "an app";
    return capitalised(last);
}

// Lower-cased pieces of the name split at every character that is neither a letter nor a digit.
// Bytes of multi-byte characters stay inside words: names in other scripts are words too.
std::set<std::string, std::less<>> nameWords(std::string_view name)
{
    std::set<std::string, std::less<>> words;
    std::string current;
    for (char c : name) {
        const bool inWord = isAsciiUpper(c) || isAsciiLower(c) || isAsciiDigit(c)
                            || static_cast<unsigned char>(c) >= 0x80;
        if (inWord) {
            current.push_back(c);
        } else if (!current.empty()) {
            words.insert(lower(current));
            current.clear();
        }
    }
    if (!current.empty())
        words.insert(lower(current));
    return words;
}

bool matches(const Rule& rule, const std::string& id, const std::set<std::string, std::less<>>& words)
{
    for (auto fragment : rule.bundleFragments) {
        if (id.find(fragment) != std::string::npos)
            return true;
    }
    for (auto word : rule.nameWords) {
        if (words.count(word) > 0)
            return true;
    }
    if (rule.kind == ActivityKind::document)
        return words.count("docs") > 0 && words.count("google") > 0;
    return false;
}

} // namespace

std::string_view phrase(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::codeEditor:
        return "writing code in";
    case ActivityKind::terminal:
        return "working in the terminal";
    case ActivityKind::mail:
        return "writing an email in";
    case ActivityKind::chat:
        return "chatting in";
    case ActivityKind::notes:
        return "taking notes in";
    case ActivityKind::document:
        return "writing a document in";
    case ActivityKind::spreadsheet:
        return "working on a spreadsheet in";
    case ActivityKind::design:
        return "designing in";
    case ActivityKind::browser:
        return "browsing the web in";
    case ActivityKind::other:
        return "writing in";
    }
    return "writing in";
}

Activity describe(std::string_view bundleID, const std::optional<std::string>& appName)
{
    const std::string id = lower(bundleID);
    std::string name = appName && !appName->empty() ? *appName : friendlyName(bundleID);
    const auto words = nameWords(name);

    ActivityKind kind = ActivityKind::other;
    for (const auto& rule : rules()) {
        if (matches(rule, id, words)) {
            kind = rule.kind;
            break;
        }
    }

    std::string description(phrase(kind));
    if (kind != ActivityKind::terminal) {
        description += ' ';
        description += name;
    }
    return Activity{kind, std::move(name), std::move(description)};
}

} // namespace veln::ActivityContext
