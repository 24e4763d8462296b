#include "support/DocumentFixtures.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace veln::test {

namespace {
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::string escapeXml(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
const char* kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
const char* kDocumentTail = "</w:body></w:document>";
} // namespace

std::string makePdf(const std::vector<std::string>& pages)
{
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &out, 595, 842);
    cairo_t* cr = cairo_create(surface);
    for (const std::string& page : pages) {
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 11);
        double y = 60;
        std::size_t start = 0;
        while (!page.empty() && start <= page.size()) {
            auto end = page.find('\n', start);
            if (end == std::string::npos)
                end = page.size();
            cairo_move_to(cr, 50, y);
            cairo_show_text(cr, page.substr(start, end - start).c_str());
            y += 14;
            start = end + 1;
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open_from_source");
    for (const auto& [name, bytes] : entries) {
        // libzip reads the data when the archive closes; the entries outlive that.
        zip_source_t* s = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), s, ZIP_FL_OVERWRITE);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
    }
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close");
    std::string out;
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

std::string makeTextPng(const std::vector<std::string>& lines)
{
    const int lineHeight = 48;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1000, lineHeight * int(lines.size() + 1));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 28);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, 30, lineHeight * double(i + 1));
        cairo_show_text(cr, lines[i].c_str());
    }
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(surface, appendTo, &out);
    cairo_surface_destroy(surface);
    return out;
}

std::string makeDocx(const std::vector<std::string>& paragraphs)
{
    std::string document = kDocumentHead;
    for (const std::string& p : paragraphs)
        document += "<w:p><w:r><w:t xml:space=\"preserve\">" + escapeXml(p) + "</w:t></w:r></w:p>";
    document += kDocumentTail;
    return makeZip({{"[Content_Types].xml", kContentTypes}, {"word/document.xml", document}});
}

std::string makeZipBomb(std::size_t unpackedBytes)
{
    std::string document = kDocumentHead;
    document += "<w:p><w:r><w:t>";
    document.append(unpackedBytes, ' ');
    document += "</w:t></w:r></w:p>";
    document += kDocumentTail;
    return makeZip({{"[Content_Types].xml", kContentTypes}, {"word/document.xml", document}});
}

} // namespace veln::test
