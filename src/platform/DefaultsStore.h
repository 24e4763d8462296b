// The user defaults: a flat key -> JSON value store that survives restarts. On Linux it is one JSON
// file in the user's config folder; the simulation keeps it in memory. Main thread only.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace veln {

class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The stored value, or nothing when the key was never set (or was removed).
    virtual std::optional<nlohmann::json> get(const std::string& key) const = 0;
    // Stores the value and writes it through at once.
    virtual void set(const std::string& key, nlohmann::json value) = 0;
    virtual void remove(const std::string& key) = 0;
    virtual std::vector<std::string> keys() const = 0;
};

} // namespace veln
