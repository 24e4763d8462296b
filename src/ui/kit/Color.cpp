#include "ui/kit/Color.h"

#include "ui/kit/Number.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace veln::ui {

namespace {

int channel(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

std::string hex(int r, int g, int b, int a)
{
    char buf[16];
    if (a == 255)
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", r, g, b, a);
    return buf;
}

constexpr std::array<std::string_view, 16> kSemantic = {
    "primary", "secondary", "tertiary", "quaternary", "accent", "green", "orange", "red",
    "pink", "purple", "white", "black", "clear", "windowBackground", "separator", "label",
};

} // namespace

Color Color::rgb(double red, double green, double blue, double alpha)
{
    return Color(hex(channel(red), channel(green), channel(blue), channel(alpha)));
}

Color Color::opacity(double alpha) const
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (m_text.starts_with('#')) {
        unsigned r = 0, g = 0, b = 0, a = 255;
        if (m_text.size() == 9)
            std::sscanf(m_text.c_str(), "#%02x%02x%02x%02x", &r, &g, &b, &a);
        else
            std::sscanf(m_text.c_str(), "#%02x%02x%02x", &r, &g, &b);
        return Color(hex(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b),
                         static_cast<int>(std::lround(a * alpha))));
    }
    const auto at = m_text.find('@');
    const std::string name = m_text.substr(0, at);
    const double base = at == std::string::npos ? 1.0 : std::stod(m_text.substr(at + 1));
    const double combined = base * alpha;
    if (combined >= 1.0)
        return Color(name);
    return Color(name + "@" + formatNumber(combined));
}

std::optional<std::string> Color::css(std::string_view description)
{
    if (description.starts_with('#')) {
        if (description.size() != 7 && description.size() != 9)
            return std::nullopt;
        if (description.find_first_not_of("0123456789abcdef", 1) != std::string_view::npos)
            return std::nullopt;
        return std::string(description);
    }
    const auto at = description.find('@');
    const std::string_view name = description.substr(0, at);
    if (std::find(kSemantic.begin(), kSemantic.end(), name) == kSemantic.end())
        return std::nullopt;
    const std::string var = "var(--c-" + std::string(name) + ")";
    if (at == std::string_view::npos)
        return var;
    const std::string_view alpha = description.substr(at + 1);
    if (alpha.empty() || alpha.find_first_not_of("0123456789.") != std::string_view::npos)
        return std::nullopt;
    const double percent = std::stod(std::string(alpha)) * 100;
    return "color-mix(in srgb, " + var + " " + formatNumber(percent) + "%, transparent)";
}

} // namespace veln::ui
