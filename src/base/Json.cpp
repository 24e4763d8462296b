#include "base/Json.h"

#include <cmath>
#include <limits>

namespace veln::Json {

namespace {

// Nesting depth of the brackets outside strings; stops counting once past the limit.
bool nestsTooDeep(std::string_view text)
{
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<nlohmann::json> parse(std::string_view text)
{
    if (nestsTooDeep(text))
        return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::string dump(const nlohmann::json& value, int indent)
{
    return value.dump(indent, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

const nlohmann::json* find(const nlohmann::json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string stringAt(const nlohmann::json& object, std::string_view key, std::string_view fallback)
{
    const nlohmann::json* v = find(object, key);
    if (v && v->is_string())
        return v->get_ref<const std::string&>();
    return std::string(fallback);
}

std::int64_t intAt(const nlohmann::json& object, std::string_view key, std::int64_t fallback)
{
    const nlohmann::json* v = find(object, key);
    if (!v)
        return fallback;
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? static_cast<std::int64_t>(u)
            : fallback;
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    return fallback;
}

double doubleAt(const nlohmann::json& object, std::string_view key, double fallback)
{
    const nlohmann::json* v = find(object, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

bool boolAt(const nlohmann::json& object, std::string_view key, bool fallback)
{
    const nlohmann::json* v = find(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::vector<std::string> stringsAt(const nlohmann::json& object, std::string_view key)
{
    std::vector<std::string> out;
    const nlohmann::json* v = find(object, key);
    if (!v || !v->is_array())
        return out;
    for (const auto& item : *v) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace veln::Json
