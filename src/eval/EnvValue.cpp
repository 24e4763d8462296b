#include "eval/EnvValue.h"

#include "eval/EvalText.h"

#include <charconv>
#include <cmath>

namespace veln::EnvValue {

std::optional<std::int64_t> integer(std::string_view value)
{
    std::string_view digits = value;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    // from_chars takes a leading minus but not a plus.
    const std::string_view number = value.front() == '+' ? value.substr(1) : value;
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return result;
}

std::optional<double> decimal(std::string_view value)
{
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        ++i;
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t j = from;
        while (j < value.size() && value[j] >= '0' && value[j] <= '9')
            ++j;
        return j;
    };
    const std::size_t integralEnd = digitsFrom(i);
    std::size_t end = integralEnd;
    std::size_t fractionDigits = 0;
    if (end < value.size() && value[end] == '.') {
        const std::size_t fractionEnd = digitsFrom(end + 1);
        fractionDigits = fractionEnd - end - 1;
        end = fractionEnd;
    }
    if (integralEnd == i && fractionDigits == 0)
        return std::nullopt;
    if (end < value.size() && (value[end] == 'e' || value[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < value.size() && (value[exponent] == '+' || value[exponent] == '-'))
            ++exponent;
        const std::size_t exponentEnd = digitsFrom(exponent);
        if (exponentEnd == exponent)
            return std::nullopt;
        end = exponentEnd;
    }
    if (end != value.size())
        return std::nullopt;
    // from_chars takes a leading minus but not a plus.
    const std::string_view number = value.front() == '+' ? value.substr(1) : value;
    double result = 0;
    const auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), result);
    if (error != std::errc() || stop != number.data() + number.size() || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::vector<std::string> commaList(std::string_view value)
{
    std::vector<std::string> pieces;
    for (const auto& piece : EvalText::splitAt(value, ",")) {
        auto trimmed = EvalText::trimSpacesOnly(piece);
        if (!trimmed.empty())
            pieces.push_back(std::move(trimmed));
    }
    return pieces;
}

std::string shortest(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

} // namespace veln::EnvValue
