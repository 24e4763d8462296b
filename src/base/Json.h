// JSON helpers on nlohmann::json for text that comes from outside (files, the network, other
// processes): parsing never throws, dumping never throws on ill-formed UTF-8, and typed getters
// answer a fallback instead of throwing on a missing key or a value of the wrong kind. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::Json {

// Deeper documents are refused: they would otherwise recurse through dump() and our own walkers.
inline constexpr std::size_t maxDepth = 256;

// The parsed document, or nothing for a syntax error, ill-formed UTF-8 inside a string, a number
// out of range, trailing garbage, empty input, or nesting deeper than maxDepth.
std::optional<nlohmann::json> parse(std::string_view text);

// Compact (indent < 0) or indented text; ill-formed UTF-8 in strings becomes U+FFFD.
std::string dump(const nlohmann::json& value, int indent = -1);

// The member `key` of `object`, or null when `object` is not an object or has no such member.
const nlohmann::json* find(const nlohmann::json& object, std::string_view key);

// The member's value when it has the asked kind, else `fallback`. An integer accepts a float with
// an integral value in range (2.0) but not 2.5; a double accepts any number.
std::string stringAt(const nlohmann::json& object, std::string_view key, std::string_view fallback = {});
std::int64_t intAt(const nlohmann::json& object, std::string_view key, std::int64_t fallback = 0);
double doubleAt(const nlohmann::json& object, std::string_view key, double fallback = 0.0);
bool boolAt(const nlohmann::json& object, std::string_view key, bool fallback = false);
// The strings of an array member, skipping items that are not strings; empty when missing.
std::vector<std::string> stringsAt(const nlohmann::json& object, std::string_view key);

} // namespace veln::Json
