#include "platform/sim/MemoryPasteboard.h"

#include <algorithm>

namespace veln::sim {

std::int64_t MemoryPasteboard::clearContents()
{
    m_items.clear();
    return ++m_changeCount;
}

bool MemoryPasteboard::setString(std::string_view value, std::string_view type)
{
    return setData(value, type);
}

bool MemoryPasteboard::setData(std::string_view bytes, std::string_view type)
{
    if (m_items.empty())
        m_items.emplace_back();
    auto& entries = m_items.front().entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == type; });
    if (it != entries.end())
        it->second = std::string(bytes);
    else
        entries.emplace_back(std::string(type), std::string(bytes));
    return true;
}

bool MemoryPasteboard::writeItems(const std::vector<PasteboardItem>& items)
{
    m_items.insert(m_items.end(), items.begin(), items.end());
    return true;
}

std::optional<std::string> MemoryPasteboard::string(std::string_view type) const
{
    return data(type);
}

std::optional<std::string> MemoryPasteboard::data(std::string_view type) const
{
    if (m_items.empty())
        return std::nullopt;
    if (const std::string* d = m_items.front().data(type))
        return *d;
    return std::nullopt;
}

std::vector<std::string> MemoryPasteboard::types() const
{
    std::vector<std::string> out;
    for (const auto& item : m_items) {
        for (const auto& [type, bytes] : item.entries) {
            if (std::find(out.begin(), out.end(), type) == out.end())
                out.push_back(type);
        }
    }
    return out;
}

void MemoryPasteboard::copy(std::vector<PasteboardItem> items)
{
    clearContents();
    m_items = std::move(items);
}

void MemoryPasteboard::copyString(std::string_view text)
{
    clearContents();
    setString(text, PasteboardType::string);
}

} // namespace veln::sim
