#include "platform/linux/DocxText.h"

#include "base/Text.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <memory>
#include <vector>

namespace veln::linux_platform::DocxText {

namespace {

struct ArchiveDeleter {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryDeleter {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::optional<std::string> readPart(std::string_view bytes, const char* name, std::size_t maxBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::nullopt;
    }
    std::unique_ptr<zip_t, ArchiveDeleter> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(archive.get(), name, 0);
    if (index < 0)
        return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return std::nullopt;
    if ((st.valid & ZIP_STAT_SIZE) && st.size > maxBytes)
        return std::nullopt;
    std::unique_ptr<zip_file_t, EntryDeleter> entry(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry)
        return std::nullopt;
    // The header's size may lie: the limit holds for what actually comes out.
    std::string out;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > maxBytes)
            return std::nullopt;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool named(const pugi::xml_node& node, const char* local)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

// The text of the elements under `root`, in document order. Walked with a stack of its own: a
// hostile document nests elements far deeper than a thread's stack would allow recursion.
void collect(const pugi::xml_node& root, std::string& out)
{
    enum class After { nothing, paragraph, cell, row };
    struct Frame {
        pugi::xml_node next; // the next child to visit
        After after;         // what closing this element adds
    };
    std::vector<Frame> stack{{root.first_child(), After::nothing}};
    while (!stack.empty()) {
        if (!stack.back().next) {
            const After after = stack.back().after;
            stack.pop_back();
            if (after == After::paragraph) {
                out += '\n';
            } else if (after == After::cell) {
                if (!out.empty() && out.back() == '\n')
                    out.back() = '\t';
            } else if (after == After::row) {
                if (!out.empty() && out.back() == '\t')
                    out.back() = '\n';
            }
            continue;
        }
        const pugi::xml_node child = stack.back().next;
        stack.back().next = child.next_sibling();
        if (child.type() != pugi::node_element)
            continue;
        if (named(child, "t")) {
            out += child.text().get();
        } else if (named(child, "tab")) {
            out += '\t';
        } else if (named(child, "br") || named(child, "cr")) {
            out += '\n';
        } else if (named(child, "delText") || named(child, "instrText") || named(child, "rPr") || named(child, "pPr")) {
            // deleted text, field codes and formatting: not what the document shows
        } else {
            const After after = named(child, "p") ? After::paragraph : named(child, "tc") ? After::cell
                                : named(child, "tr") ? After::row : After::nothing;
            stack.push_back({child.first_child(), after});
        }
    }
}

} // namespace

bool looksLikeZip(std::string_view bytes)
{
    return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::optional<std::string> plainText(std::string_view bytes, std::size_t maxPartBytes)
{
    if (!looksLikeZip(bytes))
        return std::nullopt;
    auto part = readPart(bytes, "word/document.xml", maxPartBytes);
    if (!part)
        return std::nullopt;
    pugi::xml_document document;
    // No document-type processing: entities other than the five predefined ones stay unexpanded.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    if (!document.load_buffer_inplace(part->data(), part->size(), options, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = document.document_element();
    pugi::xml_node body;
    for (const pugi::xml_node& child : root.children())
        if (child.type() == pugi::node_element && named(child, "body"))
            body = child;
    if (!body)
        return std::nullopt;
    std::string out;
    collect(body, out);
    return text::repairUtf8(out);
}

} // namespace veln::linux_platform::DocxText
