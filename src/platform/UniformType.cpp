#include "platform/UniformType.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace veln {

namespace {

struct Entry {
    std::string_view identifier;
    std::array<std::string_view, 2> parents;
    std::array<std::string_view, 3> extensions;
};

// Parents before children is not required; lookups walk the table by identifier.
constexpr Entry kTypes[] = {
    {"public.item", {}, {}},
    {"public.content", {"public.item"}, {}},
    {"public.data", {"public.item"}, {}},
    {"public.composite-content", {"public.content"}, {}},
    {"public.directory", {"public.item"}, {}},
    {"public.folder", {"public.directory"}, {}},
    {"com.apple.package", {"public.directory"}, {}},
    {"public.archive", {"public.data"}, {}},
    {"public.zip-archive", {"public.archive"}, {"zip"}},

    {"public.text", {"public.data", "public.content"}, {}},
    {"public.plain-text", {"public.text"}, {"txt", "text"}},
    {"public.utf8-plain-text", {"public.plain-text"}, {}},
    {"public.log", {"public.plain-text"}, {"log"}},
    {"net.daringfireball.markdown", {"public.plain-text"}, {"md", "markdown"}},
    {"public.rtf", {"public.text"}, {"rtf"}},
    {"public.html", {"public.text"}, {"html", "htm"}},
    {"public.xml", {"public.text"}, {"xml"}},
    {"public.json", {"public.text"}, {"json"}},
    {"public.source-code", {"public.plain-text"}, {}},
    {"public.c-source", {"public.source-code"}, {"c"}},
    {"public.c-header", {"public.source-code"}, {"h"}},
    {"public.c-plus-plus-source", {"public.source-code"}, {"cpp", "cc", "cxx"}},
    {"public.script", {"public.source-code"}, {}},
    {"public.shell-script", {"public.script"}, {"sh"}},
    {"public.python-script", {"public.script"}, {"py"}},
    {"com.netscape.javascript-source", {"public.source-code"}, {"js"}},
    {"public.swift-source", {"public.source-code"}, {"swift"}},
    {"public.delimited-values-text", {"public.text"}, {}},
    {"public.comma-separated-values-text", {"public.delimited-values-text"}, {"csv"}},
    {"public.tab-separated-values-text", {"public.delimited-values-text"}, {"tsv"}},

    {"com.apple.rtfd", {"com.apple.package", "public.composite-content"}, {"rtfd"}},
    {"com.adobe.pdf", {"public.data", "public.composite-content"}, {"pdf"}},
    {"org.openxmlformats.openxml", {"public.zip-archive"}, {}},
    {"org.openxmlformats.wordprocessingml.document", {"org.openxmlformats.openxml", "public.composite-content"}, {"docx"}},
    {"com.microsoft.word.doc", {"public.data", "public.composite-content"}, {"doc"}},
    {"public.presentation", {"public.composite-content"}, {}},
    {"org.openxmlformats.presentationml.presentation", {"org.openxmlformats.openxml", "public.presentation"}, {"pptx"}},

    {"public.spreadsheet", {"public.content"}, {}},
    {"org.openxmlformats.spreadsheetml.sheet", {"org.openxmlformats.openxml", "public.spreadsheet"}, {"xlsx"}},
    {"com.microsoft.excel.xls", {"public.data", "public.spreadsheet"}, {"xls"}},
    {"org.oasis-open.opendocument.spreadsheet", {"public.data", "public.spreadsheet"}, {"ods"}},

    {"public.image", {"public.data", "public.content"}, {}},
    {"public.png", {"public.image"}, {"png"}},
    {"public.jpeg", {"public.image"}, {"jpg", "jpeg"}},
    {"public.tiff", {"public.image"}, {"tif", "tiff"}},
    {"com.compuserve.gif", {"public.image"}, {"gif"}},
    {"public.heic", {"public.image"}, {"heic"}},
    {"org.webmproject.webp", {"public.image"}, {"webp"}},

    {"public.audiovisual-content", {"public.data", "public.content"}, {}},
    {"public.movie", {"public.audiovisual-content"}, {}},
    {"public.video", {"public.movie"}, {}},
    {"public.mpeg-4", {"public.movie"}, {"mp4"}},
    {"com.apple.quicktime-movie", {"public.movie"}, {"mov"}},
    {"public.avi", {"public.movie"}, {"avi"}},
    {"public.audio", {"public.audiovisual-content"}, {}},
    {"public.mp3", {"public.audio"}, {"mp3"}},
};

const Entry* find(std::string_view identifier)
{
    for (const Entry& e : kTypes)
        if (e.identifier == identifier)
            return &e;
    return nullptr;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

bool conformsTo(std::string_view identifier, std::string_view target)
{
    if (identifier == target)
        return true;
    const Entry* e = find(identifier);
    if (!e)
        return false;
    return std::any_of(e->parents.begin(), e->parents.end(),
                       [&](std::string_view p) { return !p.empty() && conformsTo(p, target); });
}

} // namespace

std::optional<UniformType> UniformType::withIdentifier(std::string_view identifier)
{
    if (!find(identifier))
        return std::nullopt;
    return UniformType(std::string(identifier));
}

std::optional<UniformType> UniformType::withFilenameExtension(std::string_view extension, const UniformType& conformingTo)
{
    if (extension.empty())
        return std::nullopt;
    const std::string ext = lowered(extension);
    for (const Entry& e : kTypes) {
        const bool matches = std::any_of(e.extensions.begin(), e.extensions.end(),
                                         [&](std::string_view x) { return !x.empty() && x == ext; });
        if (matches && conformsTo(e.identifier, conformingTo.identifier()))
            return UniformType(std::string(e.identifier));
    }
    return std::nullopt;
}

#define VELN_TYPE(name, id) \
    UniformType UniformType::name() { return UniformType(id); }
VELN_TYPE(item, "public.item")
VELN_TYPE(data, "public.data")
VELN_TYPE(directory, "public.directory")
VELN_TYPE(folder, "public.folder")
VELN_TYPE(text, "public.text")
VELN_TYPE(plainText, "public.plain-text")
VELN_TYPE(rtf, "public.rtf")
VELN_TYPE(rtfd, "com.apple.rtfd")
VELN_TYPE(pdf, "com.adobe.pdf")
VELN_TYPE(spreadsheet, "public.spreadsheet")
VELN_TYPE(image, "public.image")
VELN_TYPE(movie, "public.movie")
VELN_TYPE(video, "public.video")
VELN_TYPE(audiovisualContent, "public.audiovisual-content")
#undef VELN_TYPE

bool UniformType::conforms(const UniformType& other) const
{
    return conformsTo(m_identifier, other.m_identifier);
}

std::vector<std::string> UniformType::supertypes() const
{
    std::vector<std::string> out;
    std::vector<std::string_view> stack{m_identifier};
    while (!stack.empty()) {
        const std::string_view id = stack.back();
        stack.pop_back();
        if (std::find(out.begin(), out.end(), id) != out.end())
            continue;
        out.emplace_back(id);
        if (const Entry* e = find(id))
            for (auto p = e->parents.rbegin(); p != e->parents.rend(); ++p)
                if (!p->empty())
                    stack.push_back(*p);
    }
    return out;
}

} // namespace veln
