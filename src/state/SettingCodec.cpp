#include "state/SettingCodec.h"

namespace veln {

std::optional<bool> SettingCodec<bool>::read(const nlohmann::json& value, const Bounds&)
{
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<std::int64_t> SettingCodec<std::int64_t>::read(const nlohmann::json& value, const Bounds& bounds)
{
    std::optional<std::int64_t> out;
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            out = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
    }
    if (out && (*out < bounds.min || *out > bounds.max))
        return std::nullopt;
    return out;
}

std::optional<std::string> SettingCodec<std::string>::read(const nlohmann::json& value, const Bounds&)
{
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<std::set<std::string>> SettingCodec<std::set<std::string>>::read(const nlohmann::json& value,
                                                                               const Bounds&)
{
    if (!value.is_array())
        return std::nullopt;
    std::set<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string())
            return std::nullopt;
        out.insert(item.get<std::string>());
    }
    return out;
}

std::optional<ModelChoice> SettingCodec<ModelChoice>::read(const nlohmann::json& value, const Bounds&)
{
    if (!value.is_string())
        return std::nullopt;
    return modelChoiceFromString(value.get<std::string>());
}

} // namespace veln
