// The application bundle: its information values ("CFBundleShortVersionString", ...) and its
// resources. Read-only after start; safe to read on the main thread.
#pragma once

#include "platform/Image.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace veln {

class AppBundle {
public:
    virtual ~AppBundle() = default;
    // The raw information value, or nothing when the key is absent.
    virtual std::optional<nlohmann::json> infoValue(const std::string& key) const = 0;
    // The resource read as an image, or nothing when it is missing or unreadable.
    virtual std::optional<Image> imageResource(const std::string& name, const std::string& type) const = 0;
    // The resource's bytes, or nothing when it is missing or unreadable.
    virtual std::optional<std::string> dataResource(const std::string& name, const std::string& type) const = 0;

    // The information value when it is a string, else `fallback`.
    std::string infoString(const std::string& key, const std::string& fallback) const
    {
        auto value = infoValue(key);
        return value && value->is_string() ? value->get<std::string>() : fallback;
    }
};

} // namespace veln
