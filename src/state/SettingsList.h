// The settings of a store as a list that names them by key: each setting's key, the type of value
// it takes, and its value read and assigned as JSON through the codec (and bounds) it is stored
// with, for whatever names settings by key rather than by member (a scenario script, the debug
// window). Each setting enters the list as it is built, so a setting is still declared once.
// Main thread.
#pragma once

#include "base/Published.h"
#include "state/SettingCodec.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

enum class SettingType { boolean, integer, text, textSet, tier };

template <typename T>
constexpr SettingType settingTypeOf();
template <>
constexpr SettingType settingTypeOf<bool>() { return SettingType::boolean; }
template <>
constexpr SettingType settingTypeOf<std::int64_t>() { return SettingType::integer; }
template <>
constexpr SettingType settingTypeOf<std::string>() { return SettingType::text; }
template <>
constexpr SettingType settingTypeOf<std::set<std::string>>() { return SettingType::textSet; }
template <>
constexpr SettingType settingTypeOf<ModelChoice>() { return SettingType::tier; }

struct ListedSetting {
    std::string key;
    SettingType type = SettingType::boolean;
    // The value as it is stored.
    std::function<nlohmann::json()> get;
    // Assigns the value as any assignment does (observers, stored, written through); false, and
    // nothing assigned, when the value is of another type or outside the setting's bounds.
    std::function<bool(const nlohmann::json& value)> set;
    // Calls `changed` at each assignment while the subscription lives.
    std::function<Subscription(std::function<void()> changed)> subscribe;
    // The setting's address: the same for every way of reaching it.
    const void* source = nullptr;
};

class SettingsList {
public:
    SettingsList() = default;
    SettingsList(const SettingsList&) = delete;
    SettingsList& operator=(const SettingsList&) = delete;

    // `setting` must outlive the list.
    template <typename T, typename Codec = SettingCodec<T>>
    void add(std::string key, Published<T>& setting, typename Codec::Bounds bounds = {})
    {
        m_settings.push_back(ListedSetting{
            .key = std::move(key),
            .type = settingTypeOf<T>(),
            .get = [&setting] { return nlohmann::json(Codec::write(setting.get())); },
            .set =
                [&setting, bounds](const nlohmann::json& value) {
                    auto read = Codec::read(value, bounds);
                    if (!read)
                        return false;
                    setting.set(std::move(*read));
                    return true;
                },
            .subscribe =
                [&setting](std::function<void()> changed) {
                    return setting.subscribe([changed = std::move(changed)](const T&) { changed(); });
                },
            .source = &setting,
        });
    }

    // In the order the settings were declared.
    std::span<const ListedSetting> all() const { return m_settings; }
    // The setting under exactly this key, or null.
    const ListedSetting* find(std::string_view key) const;

private:
    std::vector<ListedSetting> m_settings;
};

} // namespace veln
