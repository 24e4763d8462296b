// How each kind of setting is kept in the user defaults: read from a stored value (nothing when the
// value is of another kind or lies outside the setting's bounds) and written back. Pure functions,
// any thread.
#pragma once

#include "state/ModelChoice.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace veln {

template <typename T>
struct SettingCodec;

// A kind whose stored values are all taken: no bounds to give.
struct NoBounds {};

template <>
struct SettingCodec<bool> {
    using Bounds = NoBounds;
    static std::optional<bool> read(const nlohmann::json& value, const Bounds& = {});
    static nlohmann::json write(bool value) { return value; }
};

// The values an integer setting takes, both ends included.
struct IntegerBounds {
    std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t max = std::numeric_limits<std::int64_t>::max();
};

// A 64-bit signed integer; a stored number past that range, or one that is not whole, is another
// kind. Nothing is clamped: a value outside the bounds reads as the default.
template <>
struct SettingCodec<std::int64_t> {
    using Bounds = IntegerBounds;
    static std::optional<std::int64_t> read(const nlohmann::json& value, const Bounds& bounds = {});
    static nlohmann::json write(std::int64_t value) { return value; }
};

template <>
struct SettingCodec<std::string> {
    using Bounds = NoBounds;
    static std::optional<std::string> read(const nlohmann::json& value, const Bounds& = {});
    static nlohmann::json write(const std::string& value) { return value; }
};

// An array of strings; an array holding anything else is not one.
template <>
struct SettingCodec<std::set<std::string>> {
    using Bounds = NoBounds;
    static std::optional<std::set<std::string>> read(const nlohmann::json& value, const Bounds& = {});
    static nlohmann::json write(const std::set<std::string>& value) { return value; }
};

// The tier's raw name; a string that names no tier is another kind.
template <>
struct SettingCodec<ModelChoice> {
    using Bounds = NoBounds;
    static std::optional<ModelChoice> read(const nlohmann::json& value, const Bounds& = {});
    static nlohmann::json write(ModelChoice value) { return std::string(toString(value)); }
};

} // namespace veln
