// How the harnesses read numbers and lists from their environment variables: strict decimal
// forms, so that a stray character gives the caller's default instead of a half-read value.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::EnvValue {

// An optional "+" or "-" and one or more decimal digits, nothing else, within 64 bits.
std::optional<std::int64_t> integer(std::string_view value);
// A finite decimal number: optional sign, digits with an optional fraction, optional exponent;
// no spaces, no "nan" or "inf".
std::optional<double> decimal(std::string_view value);
// The pieces between commas, each trimmed of white space (line breaks stay), empty ones dropped.
std::vector<std::string> commaList(std::string_view value);
// The shortest decimal text that reads back as the same number ("0.45", "1.5", "1").
std::string shortest(double value);

} // namespace veln::EnvValue
