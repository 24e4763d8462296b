// An application bundle held in memory: information values, image and data resources set by the test
// (or by the process entry from the build's version). Main thread.
#pragma once

#include "platform/AppBundle.h"

#include <map>

namespace veln::sim {

class MemoryAppBundle final : public AppBundle {
public:
    std::optional<nlohmann::json> infoValue(const std::string& key) const override
    {
        auto it = m_info.find(key);
        return it == m_info.end() ? std::nullopt : std::optional<nlohmann::json>(it->second);
    }

    std::optional<Image> imageResource(const std::string& name, const std::string& type) const override
    {
        auto it = m_images.find(name + "." + type);
        return it == m_images.end() ? std::nullopt : std::optional<Image>(it->second);
    }

    std::optional<std::string> dataResource(const std::string& name, const std::string& type) const override
    {
        auto it = m_data.find(name + "." + type);
        return it == m_data.end() ? std::nullopt : std::optional<std::string>(it->second);
    }

    void setInfo(const std::string& key, nlohmann::json value) { m_info[key] = std::move(value); }
    void removeInfo(const std::string& key) { m_info.erase(key); }
    void setImage(const std::string& name, const std::string& type, Image image) { m_images[name + "." + type] = std::move(image); }
    void setData(const std::string& name, const std::string& type, std::string bytes) { m_data[name + "." + type] = std::move(bytes); }
    void removeData(const std::string& name, const std::string& type) { m_data.erase(name + "." + type); }

private:
    std::map<std::string, nlohmann::json> m_info;
    std::map<std::string, Image> m_images;
    std::map<std::string, std::string> m_data;
};

} // namespace veln::sim
