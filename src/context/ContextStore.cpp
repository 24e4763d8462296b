#include "context/ContextStore.h"

#include "base/SharedInstance.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "capture/SensitiveContent.h"

#include <algorithm>
#include <memory>

namespace veln {

namespace {

SharedInstance<ContextStore> g_sharedContextStore;
constexpr std::string_view kSeparator = "\n---\n";
constexpr std::size_t kSeparatorChars = 5;

void keepNewest(std::vector<ContextItem>& list)
{
    if (list.size() > ContextStore::cap)
        list.resize(ContextStore::cap);
}

} // namespace

ContextStore& ContextStore::shared()
{
    return g_sharedContextStore.get([] {
        return std::make_unique<ContextStore>();
    });
}

void ContextStore::resetShared()
{
    g_sharedContextStore.reset();
}

void ContextStore::add(ContextItem item)
{
    VELN_ASSERT_MAIN();
    const std::string trimmed = text::trimmed(item.text);
    if (trimmed.empty() || SensitiveContent::isSensitiveText(trimmed))
        return;
    std::vector<ContextItem> next = items.get();
    std::erase_if(next, [&](const ContextItem& existing) { return existing.text == trimmed; });
    // The producers trim before they add; the item goes in as it was made.
    next.insert(next.begin(), std::move(item));
    keepNewest(next);
    items = std::move(next);
}

void ContextStore::setScreen(std::string_view text)
{
    replaceKind(SnippetKind::screen, text::trimmed(text));
}

void ContextStore::setContent(std::string_view text)
{
    replaceKind(SnippetKind::content, text::trimmed(text));
}

void ContextStore::replaceKind(SnippetKind kind, std::string trimmed)
{
    VELN_ASSERT_MAIN();
    std::vector<ContextItem> next = items.get();
    std::erase_if(next, [&](const ContextItem& existing) { return existing.kind == kind; });
    // A sensitive text clears the old line like an empty one: the stale line must not stay either.
    if (!trimmed.empty() && !SensitiveContent::isSensitiveText(trimmed)) {
        std::string itemText = kind == SnippetKind::screen ? "On screen: " + trimmed : std::move(trimmed);
        next.insert(next.begin(), ContextItem::make(kind, std::move(itemText)));
        keepNewest(next);
    }
    items = std::move(next);
}

void ContextStore::clearScreen()
{
    removeKind(SnippetKind::screen);
}

void ContextStore::clearContent()
{
    removeKind(SnippetKind::content);
}

void ContextStore::clearClipboard()
{
    removeKind(SnippetKind::clipboard);
}

void ContextStore::removeKind(SnippetKind kind)
{
    VELN_ASSERT_MAIN();
    std::vector<ContextItem> next = items.get();
    std::erase_if(next, [&](const ContextItem& existing) { return existing.kind == kind; });
    items = std::move(next);
}

std::string ContextStore::assemble(const std::vector<ContextItem>& list, int maxChars)
{
    if (maxChars <= 0 || list.empty())
        return {};
    const std::size_t budget = static_cast<std::size_t>(maxChars);
    std::vector<std::string_view> parts;
    std::size_t length = 0;
    for (const ContextItem& item : list) {
        std::size_t needed = length + (parts.empty() ? 0 : kSeparatorChars) + text::graphemeCount(item.text);
        if (needed > budget) {
            if (parts.empty())
                return text::graphemePrefix(item.text, budget);
            break;
        }
        parts.push_back(item.text);
        length = needed;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += kSeparator;
        out += parts[i];
    }
    return out;
}

} // namespace veln
