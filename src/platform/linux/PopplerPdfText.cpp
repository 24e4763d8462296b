#include "platform/linux/PopplerPdfText.h"

#include "base/Text.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

namespace veln::linux_platform {

PopplerPdfText::PopplerPdfText()
{
    // Damaged documents are expected input; the library's complaints would only be noise.
    static std::once_flag quiet;
    std::call_once(quiet, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

std::optional<std::string> PopplerPdfText::documentString(std::string_view bytes) const
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    // The document reads from the caller's bytes without copying them; they outlive it here.
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document || document->is_locked())
        return std::nullopt;
    std::string out;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        const poppler::byte_array utf8 = page->text().to_utf8();
        if (i > 0)
            out += '\n';
        out.append(utf8.data(), utf8.size());
    }
    return text::repairUtf8(out);
}

} // namespace veln::linux_platform
