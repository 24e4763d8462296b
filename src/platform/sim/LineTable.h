// Where each drawn line of one text starts, kept between layout queries so that finding the line
// of an offset costs the lines laid out since the text last changed, not the whole text. Each
// query first compares the text with the one laid out: lines before the first change are kept.
// Owned by the element whose text it lays out; main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::sim {

class LineTable {
public:
    struct Line {
        std::size_t index; // drawn lines above, soft breaks included
        std::size_t start; // offset where the drawn line starts
    };

    // The drawn line holding `offset` of `text` laid out at `fontSize`, wrapped at `wrapWidth` when
    // given. An offset at a soft break belongs to the line that starts there; an offset at a line
    // feed, to the line the feed ends.
    Line lineOf(std::u16string_view text, std::size_t offset, double fontSize, std::optional<double> wrapWidth);

    // Where the drawn line that starts at `start` ends (exclusive): at the line feed or the end of
    // the text, or at the soft break a line wider than `wrapWidth` needs. `seen` receives the end
    // of the text the answer depended on (past the text's end when it depended on where it ends).
    static std::size_t lineEnd(std::u16string_view text, std::size_t start, double fontSize,
                               std::optional<double> wrapWidth, std::size_t* seen = nullptr);

private:
    void forgetFrom(std::u16string_view text, double fontSize, std::optional<double> wrapWidth);

    std::u16string m_text;
    double m_fontSize = 0;
    std::optional<double> m_wrapWidth;
    std::vector<std::size_t> m_starts{0};
    std::vector<std::size_t> m_seen; // per line but the last laid out: what its end depended on
    bool m_complete = false;         // the last line in m_starts runs to the end of the text
};

} // namespace veln::sim
