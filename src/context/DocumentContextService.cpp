#include "context/DocumentContextService.h"

#include "base/MainLoop.h"
#include "base/SharedInstance.h"
#include "base/Text.h"
#include "context/ImageReader.h"
#include "context/OfficeReader.h"
#include "context/PDFReader.h"
#include "context/PlainTextReader.h"
#include "context/SpreadsheetReader.h"
#include "context/VideoReader.h"
#include "platform/Platform.h"
#include "platform/RecentDocuments.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <algorithm>
#include <cctype>

namespace veln {

namespace {

SharedInstance<DocumentContextService> g_sharedDocumentContextService;

AXElement axElement(Accessibility& ax, const AXElement& element, std::string_view attribute)
{
    const AXResult result = ax.copyAttribute(element, attribute);
    return result.ok() ? result.value.asElement() : nullptr;
}

std::optional<std::string> percentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size() || text::hexDigitValue(s[i + 1]) < 0 || text::hexDigitValue(s[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(text::hexDigitValue(s[i + 1]) * 16 + text::hexDigitValue(s[i + 2]));
        i += 2;
    }
    // A path with a NUL in it names no file; it must not be cut short to one that does.
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

} // namespace

DocumentContextService& DocumentContextService::shared()
{
    return g_sharedDocumentContextService.get([] { return std::make_unique<DocumentContextService>(); });
}

void DocumentContextService::resetShared()
{
    g_sharedDocumentContextService.reset();
}

std::vector<std::shared_ptr<const DocumentReader>> DocumentContextService::defaultReaders()
{
    static const std::vector<std::shared_ptr<const DocumentReader>> readers{
        std::make_shared<PlainTextReader>(), std::make_shared<PDFReader>(),   std::make_shared<OfficeReader>(),
        std::make_shared<SpreadsheetReader>(), std::make_shared<ImageReader>(), std::make_shared<VideoReader>()};
    return readers;
}

DocumentContextService::DocumentContextService(std::vector<std::shared_ptr<const DocumentReader>> readers)
    : m_readers(std::move(readers))
{
}

std::optional<DocumentSnapshot> DocumentContextService::snapshotOfFocusedDocument()
{
    VELN_ASSERT_MAIN();
    const auto url = focusedDocumentURL();
    if (!url)
        return std::nullopt;
    return snapshot(*url);
}

std::optional<DocumentSnapshot> DocumentContextService::snapshot(const std::filesystem::path& url)
{
    VELN_ASSERT_MAIN();
    const std::string key = DocumentSnapshot::versionKey(url);
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        m_latest = it->second;
        return it->second;
    }
    const UniformType type = resolvedUTType(url);
    const auto reader = std::find_if(m_readers.begin(), m_readers.end(),
                                     [&](const auto& r) { return r->canRead(type); });
    if (reader == m_readers.end())
        return std::nullopt;
    auto snapshot = (*reader)->read(url);
    if (!snapshot)
        return std::nullopt;
    store(key, *snapshot);
    store(snapshot->contentHash, *snapshot);
    m_latest = snapshot;
    return snapshot;
}

void DocumentContextService::store(const std::string& key, const DocumentSnapshot& snapshot)
{
    if (m_cache.insert_or_assign(key, snapshot).second)
        m_order.push_back(key);
    while (m_cache.size() > kMaxCacheEntries && !m_order.empty()) {
        m_cache.erase(m_order.front());
        m_order.pop_front();
    }
}

std::filesystem::path DocumentContextService::documentPath(std::string_view value)
{
    if (startsWithIgnoringCase(value, "file:")) {
        std::string_view rest = value.substr(5);
        if (rest.substr(0, 2) == "//") {
            // The authority (empty or "localhost" for this machine) ends at the path's first slash.
            rest.remove_prefix(2);
            const auto slash = rest.find('/');
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        }
        if (const auto cut = rest.find_first_of("?#"); cut != std::string_view::npos)
            rest = rest.substr(0, cut);
        if (!rest.empty() && rest.front() == '/') {
            if (auto decoded = percentDecoded(rest))
                return *decoded;
        }
    }
    return std::filesystem::path(std::string(value));
}

std::optional<std::filesystem::path> DocumentContextService::focusedDocumentURL()
{
    Platform& platform = Platform::current();
    if (!platform.workspace || !platform.accessibility)
        return std::nullopt;
    const auto front = platform.workspace->frontmostApplication();
    if (!front)
        return std::nullopt;
    Accessibility& ax = *platform.accessibility;
    const AXElement app = ax.application(front->pid);
    std::vector<AXElement> candidates;
    if (auto window = axElement(ax, app, "AXFocusedWindow"))
        candidates.push_back(window);
    candidates.push_back(app);
    for (const auto& candidate : candidates) {
        const AXResult document = ax.copyAttribute(candidate, "AXDocument");
        if (!document.ok())
            continue;
        const auto value = document.value.asString();
        if (!value || value->empty())
            continue;
        return documentPath(*value);
    }
    // Most applications of a Linux desktop name no document: the desktop's recent list, matched
    // against the window's title and the application's names, tells which file the window shows.
    if (!platform.recentDocuments || candidates.size() < 2)
        return std::nullopt;
    const AXResult title = ax.copyAttribute(candidates.front(), "AXTitle");
    const auto windowTitle = title.ok() ? title.value.asString() : std::nullopt;
    if (!windowTitle || windowTitle->empty())
        return std::nullopt;
    std::vector<std::string> names{front->localizedName};
    if (front->bundleIdentifier)
        names.push_back(*front->bundleIdentifier);
    return platform.recentDocuments->documentShownIn(*windowTitle, names);
}

} // namespace veln
