// Styled text as runs: what the About panel's credits are made of. A value type.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veln {

enum class TextColor { label, secondaryLabel };

struct TextRun {
    std::string text;
    double fontSize = 13;
    bool bold = false;
    // No colour means the run keeps the viewer's default (links draw in the link colour).
    std::optional<TextColor> color;
    std::optional<std::string> link;
    bool operator==(const TextRun&) const = default;
};

struct AttributedText {
    std::vector<TextRun> runs;

    std::string plainText() const
    {
        std::string text;
        for (const auto& run : runs)
            text += run.text;
        return text;
    }
};

} // namespace veln
