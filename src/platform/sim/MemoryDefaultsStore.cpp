#include "platform/sim/MemoryDefaultsStore.h"

namespace veln::sim {

std::optional<nlohmann::json> MemoryDefaultsStore::get(const std::string& key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemoryDefaultsStore::set(const std::string& key, nlohmann::json value)
{
    m_values[key] = std::move(value);
    ++m_writes;
}

void MemoryDefaultsStore::remove(const std::string& key)
{
    m_values.erase(key);
    ++m_writes;
}

std::vector<std::string> MemoryDefaultsStore::keys() const
{
    std::vector<std::string> out;
    out.reserve(m_values.size());
    for (const auto& [key, value] : m_values)
        out.push_back(key);
    return out;
}

} // namespace veln::sim
