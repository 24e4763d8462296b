#include "context/DocumentSnapshot.h"

#include "base/Text.h"
#include "capture/SensitiveContent.h"
#include "platform/FileMetadata.h"

#include <charconv>

namespace veln {

DocumentSnapshot DocumentSnapshot::make(const std::filesystem::path& url, UniformType contentType, std::string_view extractedText)
{
    DocumentSnapshot s;
    s.url = url;
    s.contentType = std::move(contentType);
    s.title = resolveTitle(url);
    s.sensitive = SensitiveContent::isSensitiveText(extractedText) || SensitiveContent::isSensitiveURL(url.string());
    if (!s.sensitive) {
        s.fullText = text::graphemePrefix(extractedText, kMaxTextCharacters);
        s.summary = makeSummary(s.fullText);
        s.charCount = static_cast<int>(text::graphemeCount(s.fullText));
    }
    s.contentHash = versionKey(url) + "|" + std::to_string(s.charCount);
    return s;
}

std::string DocumentSnapshot::resolveTitle(const std::filesystem::path& url)
{
    if (auto name = FileMetadata::localizedName(url); name && !name->empty())
        return *name;
    const std::string last = url.filename().string();
    return last.empty() ? url.string() : last;
}

std::string DocumentSnapshot::makeSummary(std::string_view text)
{
    std::string joined;
    for (const auto& word : text::splitWhere(text, text::isWhitespace)) {
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    return text::graphemePrefix(joined, kMaxSummaryCharacters);
}

std::string DocumentSnapshot::modDateString(const std::filesystem::path& url)
{
    const auto date = FileMetadata::modificationDate(url);
    if (!date)
        return "0";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *date, std::chars_format::fixed);
    if (error != std::errc())
        return "0";
    std::string out(buffer, end);
    if (out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

std::string DocumentSnapshot::versionKey(const std::filesystem::path& url)
{
    return url.string() + "|" + modDateString(url);
}

} // namespace veln
