#include "capture/AXContentReader.h"

#include "base/Text.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "platform/Accessibility.h"

#include <functional>

namespace veln::AXContentReader {

namespace {
constexpr double messagingTimeout = 0.25;
constexpr std::size_t minCharacters = 8;
constexpr std::size_t maxCharacters = 1000;

Accessibility& ax() { return *Platform::current().accessibility; }

std::optional<std::string> str(const AXElement& element, std::string_view attribute)
{
    return ax().copyAttribute(element, attribute).value.asString();
}
} // namespace

std::optional<Extract> extract(const AXElement& element, std::string_view bundleID, ActivityKind,
                               std::string_view surrounding)
{
    ax().setMessagingTimeout(element, messagingTimeout);
    if (SensitiveContent::isSensitiveApp(bundleID))
        return std::nullopt;
    // A password field is recognised by its role as well as its subrole; its selection is never read.
    if (str(element, "AXSubrole") == "AXSecureTextField" || str(element, "AXRole") == "AXSecureTextField")
        return std::nullopt;
    auto selection = str(element, "AXSelectedText");
    if (!selection)
        return std::nullopt;
    const std::string trimmed = text::trimmed(*selection);
    if (text::graphemeCount(trimmed) < minCharacters || surrounding.find(trimmed) != std::string_view::npos
        || looksLikeURL(trimmed))
        return std::nullopt;
    if (SensitiveContent::isSensitiveText(trimmed))
        return std::nullopt;
    const std::string capped = text::graphemePrefix(trimmed, maxCharacters);
    Extract out;
    out.text = "Selected text: " + capped;
    out.key = "sel:" + std::to_string(text::graphemeCount(capped)) + ":" + std::to_string(std::hash<std::string>{}(capped));
    return out;
}

bool looksLikeURL(std::string_view t)
{
    if (t.find("://") != std::string_view::npos)
        return true;
    if (t.find("/#/") != std::string_view::npos)
        return true;
    if (t.find(' ') != std::string_view::npos)
        return false;
    return t.find('.') != std::string_view::npos || t.find('/') != std::string_view::npos;
}

} // namespace veln::AXContentReader
