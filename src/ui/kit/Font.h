// A font as view code names it: one of the system's text styles (body, caption, title…) or the
// system font at a point size, with a weight and a design. Plain value; the renderers read its
// properties (style name, size, weight, design).
#pragma once

#include <optional>
#include <string>

namespace veln::ui {

enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };
enum class FontWeight { regular, medium, semibold, bold, heavy };
enum class FontDesign { standard, rounded, monospaced };

const char* toString(TextStyle style);
const char* toString(FontWeight weight);
const char* toString(FontDesign design);
// The point size of a text style on the desktop the views are drawn for.
double pointSize(TextStyle style);

struct Font {
    std::optional<TextStyle> style;
    // The system font at this size when no style is given.
    double size = 13;
    std::optional<FontWeight> weight;
    FontDesign design = FontDesign::standard;

    static Font textStyle(TextStyle s) { return Font{s, pointSize(s), std::nullopt, FontDesign::standard}; }
    static Font system(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard)
    {
        return Font{std::nullopt, size, weight, design};
    }
    static Font largeTitle() { return textStyle(TextStyle::largeTitle); }
    static Font title() { return textStyle(TextStyle::title); }
    static Font title2() { return textStyle(TextStyle::title2); }
    static Font title3() { return textStyle(TextStyle::title3); }
    static Font headline() { return textStyle(TextStyle::headline); }
    static Font subheadline() { return textStyle(TextStyle::subheadline); }
    static Font body() { return textStyle(TextStyle::body); }
    static Font callout() { return textStyle(TextStyle::callout); }
    static Font footnote() { return textStyle(TextStyle::footnote); }
    static Font caption() { return textStyle(TextStyle::caption); }
    static Font caption2() { return textStyle(TextStyle::caption2); }

    Font weighted(FontWeight w) const
    {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font bold() const { return weighted(FontWeight::bold); }
    Font monospaced() const
    {
        Font f = *this;
        f.design = FontDesign::monospaced;
        return f;
    }

    bool operator==(const Font&) const = default;
};

} // namespace veln::ui
