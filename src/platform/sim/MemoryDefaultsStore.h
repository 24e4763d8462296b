// User defaults kept in memory, for tests and the simulated desktop.
#pragma once

#include "platform/DefaultsStore.h"

#include <map>

namespace veln::sim {

class MemoryDefaultsStore final : public DefaultsStore {
public:
    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, nlohmann::json value) override;
    void remove(const std::string& key) override;
    std::vector<std::string> keys() const override;

    // How many times set() or remove() ran: write-through is observable in tests.
    int writeCount() const { return m_writes; }

private:
    std::map<std::string, nlohmann::json> m_values;
    int m_writes = 0;
};

} // namespace veln::sim
