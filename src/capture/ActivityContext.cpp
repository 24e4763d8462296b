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

// On X11 an application is known by its program file's name (the bundle identifier there) and its
// window class (the display name). Both are short generic words ("code", "kate", "foot"), so they
// match only as the whole identifier or the whole name, never inside another one.
struct LinuxRule {
    ActivityKind kind;
    std::vector<std::string_view> identities;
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

// Lower case. Tested after the rule of the same kind above and before the next kind's, so the kinds
// keep their order of precedence.
const std::vector<LinuxRule>& linuxRules()
{
    static const std::vector<LinuxRule> table{
        {ActivityKind::codeEditor,
         {"code", "code-oss", "code-insiders", "codium", "vscodium", "emacs", "emacs-gtk", "emacs-lucid",
          "emacs-nox", "gvim", "vim.gtk3", "vim.gtk", "vim.athena", "nvim-qt", "neovide", "kate", "kdevelop",
          "qtcreator", "gnome-builder", "org.gnome.builder", "geany", "lapce", "zed-editor", "eclipse",
          "netbeans", "jetbrains-idea", "jetbrains-idea-ce", "jetbrains-pycharm", "jetbrains-pycharm-ce",
          "jetbrains-clion", "jetbrains-goland", "jetbrains-webstorm", "jetbrains-phpstorm",
          "jetbrains-rubymine", "jetbrains-rider", "jetbrains-datagrip", "jetbrains-studio",
          "android-studio", "idea", "pycharm", "clion", "sublime_text"}},
        {ActivityKind::terminal,
         {"xterm", "uxterm", "urxvt", "rxvt", "konsole", "gnome-terminal", "gnome-terminal-server", "kgx",
          "org.gnome.console", "tilix", "terminator", "alacritty", "kitty", "xfce4-terminal", "lxterminal",
          "mate-terminal", "qterminal", "terminology", "foot", "footclient", "st", "st-256color", "wezterm",
          "wezterm-gui", "org.wezfurlong.wezterm", "guake", "tilda", "yakuake", "sakura", "deepin-terminal",
          "cool-retro-term", "blackbox", "com.raggesilver.blackbox", "ptyxis", "contour", "ghostty"}},
        {ActivityKind::mail,
         {"thunderbird", "thunderbird-esr", "betterbird", "evolution", "geary", "org.gnome.geary", "kmail",
          "kmail2", "claws-mail", "mailspring", "sylpheed", "balsa", "trojita"}},
        {ActivityKind::chat,
         {"slack", "discord", "signal-desktop", "signal", "telegram-desktop", "telegramdesktop",
          "org.telegram.desktop", "element", "element-desktop", "pidgin", "hexchat", "polari", "fractal",
          "dino", "gajim", "quassel", "konversation", "nheko", "neochat", "teams-for-linux", "skypeforlinux",
          "mattermost-desktop", "mattermost", "zulip", "caprine", "ferdium", "rambox", "whatsapp-for-linux",
          "wasistlos", "chatterino"}},
        {ActivityKind::notes,
         {"joplin", "simplenote", "zim", "cherrytree", "gnome-notes", "bijiben", "xournalpp", "rnote",
          "standard-notes", "trilium", "qownnotes", "tomboy", "gnote", "kjots"}},
        {ActivityKind::document,
         {"libreoffice-writer", "libreoffice", "abiword", "calligrawords",
          "lyx", "texstudio", "texmaker", "ghostwriter", "apostrophe", "marktext", "typora"}},
        {ActivityKind::spreadsheet,
         {"libreoffice-calc", "gnumeric", "calligrasheets"}},
        {ActivityKind::design,
         {"gimp", "gimp-2.10", "inkscape", "krita", "org.inkscape.inkscape", "darktable", "scribus",
          "blender", "pinta", "penpot"}},
        {ActivityKind::browser,
         {"firefox", "firefox-esr", "firefox-bin", "chromium", "chromium-browser", "chrome",
          "google-chrome", "google-chrome-stable", "brave", "brave-browser", "vivaldi", "vivaldi-bin",
          "vivaldi-stable", "msedge", "microsoft-edge", "microsoft-edge-stable", "epiphany",
          "epiphany-browser", "org.gnome.epiphany", "librewolf", "waterfox", "floorp", "falkon",
          "qutebrowser", "midori", "konqueror", "opera"}},
    };
    return table;
}

bool matchesLinux(ActivityKind kind, const std::string& id, const std::string& name)
{
    for (const auto& rule : linuxRules()) {
        if (rule.kind != kind)
            continue;
        for (auto identity : rule.identities) {
            if (id == identity || name == identity)
                return true;
        }
    }
    return false;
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
    const std::string wholeName = text::lowercased(name);

    ActivityKind kind = ActivityKind::other;
    for (const auto& rule : rules()) {
        if (matches(rule, id, words) || matchesLinux(rule.kind, id, wholeName)) {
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
