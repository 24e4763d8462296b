// A colour as view code names it: one of the system's semantic colours ("secondary", "accent",
// "green"…), or an sRGB value, each with an opacity. Plain value; its description is what the
// outline shows and what the HTML renderer turns into CSS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln::ui {

class Color {
public:
    // Semantic colours; their exact look is the platform's (here: the page's style sheet).
    static Color primary() { return Color("primary"); }
    static Color secondary() { return Color("secondary"); }
    static Color tertiary() { return Color("tertiary"); }
    static Color quaternary() { return Color("quaternary"); }
    static Color accent() { return Color("accent"); }
    // The tint style of controls: the accent colour unless a view says otherwise.
    static Color tint() { return Color("accent"); }
    static Color green() { return Color("green"); }
    static Color orange() { return Color("orange"); }
    static Color red() { return Color("red"); }
    static Color pink() { return Color("pink"); }
    static Color purple() { return Color("purple"); }
    static Color white() { return Color("white"); }
    static Color black() { return Color("black"); }
    static Color clear() { return Color("clear"); }
    static Color windowBackground() { return Color("windowBackground"); }
    static Color separator() { return Color("separator"); }
    // Components 0…1.
    static Color rgb(double red, double green, double blue, double alpha = 1);

    Color opacity(double alpha) const;

    // "secondary", "accent@0.16", "#8c8c8f" or "#8c8c8f80": canonical, so equal colours compare
    // equal as text.
    const std::string& describe() const { return m_text; }
    // The CSS value of a description made by describe(); nothing for text that is not one.
    static std::optional<std::string> css(std::string_view description);

    bool operator==(const Color&) const = default;

private:
    explicit Color(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

} // namespace veln::ui
