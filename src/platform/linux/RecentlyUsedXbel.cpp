#include "platform/linux/RecentlyUsedXbel.h"

#include "base/Environment.h"
#include "base/Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace veln::linux_platform {

namespace {

// Element names without their namespace prefix ("bookmark:application" -> "application").
std::string_view localName(const char* name)
{
    std::string_view n(name);
    const auto colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The local path of a "file:" address (percent-decoded); nothing for any other address.
std::optional<std::filesystem::path> localPath(std::string_view uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.size() <= scheme.size() || lowered(uri.substr(0, scheme.size())) != scheme)
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("localhost/"))
        rest.remove_prefix(9);
    if (!rest.starts_with('/'))
        return std::nullopt; // another host's file
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && text::hexDigitValue(rest[i + 1]) >= 0 && text::hexDigitValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(text::hexDigitValue(rest[i + 1]) * 16 + text::hexDigitValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return std::filesystem::path(path);
}

// The program a command starts: its first word without quotes or folder ("'/usr/bin/gedit' %u" -> "gedit").
std::string programOf(std::string_view exec)
{
    std::string word;
    for (char c : exec) {
        if (c == '\'' || c == '"')
            continue;
        if (c == ' ' && !word.empty())
            break;
        if (c != ' ')
            word += c;
    }
    const auto slash = word.rfind('/');
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

// A file name stands in a title on its own: not inside a longer name ("notes.txt" is not in
// "old-notes.txt" nor in "notes.txt.bak").
bool standsIn(std::string_view title, std::string_view name)
{
    auto joins = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'; };
    for (std::size_t at = title.find(name); at != std::string_view::npos; at = title.find(name, at + 1)) {
        const bool before = at == 0 || !joins(title[at - 1]);
        const std::size_t end = at + name.size();
        const bool after = end == title.size() || !joins(title[end]);
        if (before && after)
            return true;
    }
    return false;
}

} // namespace

std::filesystem::path RecentlyUsedXbel::defaultFile()
{
    auto data = Environment::value("XDG_DATA_HOME");
    if (data && !data->empty() && std::filesystem::path(*data).is_absolute())
        return std::filesystem::path(*data) / "recently-used.xbel";
    auto home = Environment::value("HOME");
    return std::filesystem::path(home ? *home : std::string("/")) / ".local" / "share" / "recently-used.xbel";
}

std::vector<RecentlyUsedXbel::Entry> RecentlyUsedXbel::parse(std::string_view xml)
{
    std::vector<Entry> entries;
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size()))
        return entries;
    const pugi::xml_node root = document.document_element();
    if (localName(root.name()) != "xbel")
        return entries;
    for (const pugi::xml_node bookmark : root.children()) {
        if (localName(bookmark.name()) != "bookmark")
            continue;
        auto file = localPath(bookmark.attribute("href").value());
        if (!file)
            continue;
        Entry entry{std::move(*file), {}};
        // The applications sit a few levels down (info / metadata / applications).
        std::vector<pugi::xml_node> pending(bookmark.begin(), bookmark.end());
        while (!pending.empty()) {
            const pugi::xml_node node = pending.back();
            pending.pop_back();
            if (localName(node.name()) == "application") {
                entry.applications.push_back(
                    {node.attribute("name").value(), node.attribute("exec").value(), node.attribute("modified").value()});
                continue;
            }
            pending.insert(pending.end(), node.begin(), node.end());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::filesystem::path> RecentlyUsedXbel::match(const std::vector<Entry>& entries,
                                                             std::string_view windowTitle,
                                                             const std::vector<std::string>& applicationNames)
{
    std::vector<std::string> names;
    for (const auto& n : applicationNames)
        if (!n.empty())
            names.push_back(lowered(n));
    const Entry* best = nullptr;
    std::string bestUse;
    for (const Entry& entry : entries) {
        const std::string fileName = entry.file.filename().string();
        if (fileName.empty() || !standsIn(windowTitle, fileName))
            continue;
        std::optional<std::string> lastUse;
        for (const Application& app : entry.applications) {
            const std::string name = lowered(app.name);
            const std::string program = lowered(programOf(app.exec));
            const bool opened = std::any_of(names.begin(), names.end(),
                                            [&](const std::string& n) { return n == name || n == program; });
            if (opened && (!lastUse || app.modified > *lastUse))
                lastUse = app.modified;
        }
        if (!lastUse)
            continue;
        const std::size_t length = fileName.size();
        const std::size_t bestLength = best ? best->file.filename().string().size() : 0;
        if (!best || length > bestLength || (length == bestLength && *lastUse > bestUse)) {
            best = &entry;
            bestUse = *lastUse;
        }
    }
    if (!best)
        return std::nullopt;
    return best->file;
}

RecentlyUsedXbel::RecentlyUsedXbel(std::filesystem::path file)
    : m_file(std::move(file))
{
}

std::optional<std::filesystem::path> RecentlyUsedXbel::documentShownIn(std::string_view windowTitle,
                                                                       const std::vector<std::string>& applicationNames)
{
    if (windowTitle.empty())
        return std::nullopt;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(m_file, ec);
    if (ec)
        return std::nullopt;
    const auto size = std::filesystem::file_size(m_file, ec);
    if (ec)
        return std::nullopt;
    if (m_parsedTime != time || m_parsedSize != size) {
        std::ifstream in(m_file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        m_entries = parse(text.str());
        m_parsedTime = time;
        m_parsedSize = size;
    }
    auto file = match(m_entries, windowTitle, applicationNames);
    if (!file || !std::filesystem::is_regular_file(*file, ec))
        return std::nullopt;
    return file;
}

} // namespace veln::linux_platform
