#include "ui/kit/Font.h"

namespace veln::ui {

const char* toString(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle: return "largeTitle";
    case TextStyle::title: return "title";
    case TextStyle::title2: return "title2";
    case TextStyle::title3: return "title3";
    case TextStyle::headline: return "headline";
    case TextStyle::subheadline: return "subheadline";
    case TextStyle::body: return "body";
    case TextStyle::callout: return "callout";
    case TextStyle::footnote: return "footnote";
    case TextStyle::caption: return "caption";
    case TextStyle::caption2: return "caption2";
    }
    return "body";
}

const char* toString(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular: return "regular";
    case FontWeight::medium: return "medium";
    case FontWeight::semibold: return "semibold";
    case FontWeight::bold: return "bold";
    case FontWeight::heavy: return "heavy";
    }
    return "regular";
}

const char* toString(FontDesign design)
{
    switch (design) {
    case FontDesign::standard: return "standard";
    case FontDesign::rounded: return "rounded";
    case FontDesign::monospaced: return "monospaced";
    }
    return "standard";
}

double pointSize(TextStyle style)
{
    // The desktop's text styles at the default size.
    switch (style) {
    case TextStyle::largeTitle: return 26;
    case TextStyle::title: return 22;
    case TextStyle::title2: return 17;
    case TextStyle::title3: return 15;
    case TextStyle::headline: return 13;
    case TextStyle::subheadline: return 11;
    case TextStyle::body: return 13;
    case TextStyle::callout: return 12;
    case TextStyle::footnote: return 10;
    case TextStyle::caption: return 10;
    case TextStyle::caption2: return 10;
    }
    return 13;
}

} // namespace veln::ui
