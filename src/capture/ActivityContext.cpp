#include "capture/ActivityContext.h"

#include "base/Text.h"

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

bool isSeparator(char32_t cp)
{
    return !text::isAlphanumeric(cp);
}

// First letter of each blank-separated word upper case, the rest lower case ("fooBar" -> "Foobar").
std::string capitalised(std::string_view in)
{
    std::string out;
    std::string word;
    auto flush = [&] {
        if (!word.empty())
            out += text::uppercasedFirst(text::lowercased(word));
        word.clear();
    };
    std::size_t i = 0;
    while (i < in.size()) {
        const std::size_t start = i;
        const char32_t cp = text::nextCodePoint(in, i);
        if (text::isWhitespace(cp)) {
            flush();
            out.append(in.substr(start, i - start));
        } else {
            word.append(in.substr(start, i - start));
        }
    }
    flush();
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

// Lower-cased pieces of the name split at every character that is neither a letter nor a digit
// (combining marks stay with their letter).
std::set<std::string, std::less<>> nameWords(std::string_view name)
{
    std::set<std::string, std::less<>> words;
    for (const auto& piece : text::splitWhere(name, isSeparator))
        words.insert(text::lowercased(piece));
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
    const std::string id = text::lowercased(bundleID);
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
