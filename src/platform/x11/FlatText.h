// The text of an element that holds other elements as embedded objects (a browser's rich editor:
// paragraphs, list items, links), made into one text as the user sees it: each object's own text
// stands where its U+FFFC stood, a line break separates what is laid out as blocks (the break that
// ends a block, or holds an empty paragraph open, adds no line of its own), and a space the editor
// keeps as a no-break space is a space. It keeps
// where each of its characters comes from, so a caret or a range maps back to the element that
// draws it. Built from a tree the bus reader fills (AtspiRichText); pure value, any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veln::x11 {

// One element as read: its own text with U+FFFC where an object is embedded, and what is behind
// each of those objects.
struct HypertextNode {
    // Index of the element in the reader's list: the places of the flat text name it.
    int element = -1;
    std::u32string text;
    // Laid out as a block (a paragraph, a list, a list item): it starts a line of its own, and
    // what follows it does too.
    bool block = false;
    // The caret, in code points of `text`, on the one element that holds it (and not on the
    // elements it is embedded in).
    std::optional<std::int64_t> caret;
    struct Embedded {
        std::int64_t offset = 0;
        // Null for an object with no text (an image): it adds nothing to the text.
        std::unique_ptr<HypertextNode> node;
    };
    // In the order of their offsets.
    std::vector<Embedded> children;
};

class FlatText {
public:
    static constexpr char32_t objectReplacement = U'\uFFFC';

    static FlatText build(const HypertextNode& root);

    // UTF-8.
    const std::string& text() const { return m_text; }
    // In code points, as every offset here.
    std::int64_t length() const { return m_length; }
    // Where the caret is; none when no element of the tree holds it.
    std::optional<std::int64_t> caret() const { return m_caret; }

    // An offset in one element's own text.
    struct Place {
        int element = -1;
        std::int64_t offset = 0;
        bool operator==(const Place&) const = default;
    };
    // A stretch of the flat text that is one element's own consecutive characters.
    struct Run {
        int element = -1;
        std::int64_t elementStart = 0;
        std::int64_t start = 0;
        std::int64_t length = 0;
        std::int64_t end() const { return start + length; }
    };

    // The element's character at `offset`; none for a line break the flattening put between blocks.
    std::optional<Place> characterAt(std::int64_t offset) const;
    // The position `offset` in the element that draws it: within a run, at the start of an empty
    // block there, at the end of the run that ends there (the end of a paragraph), else at the
    // start of the one that starts there.
    std::optional<Place> positionAt(std::int64_t offset) const;
    // The parts of runs within [from, to), in order.
    std::vector<Run> runsWithin(std::int64_t from, std::int64_t to) const;
    const std::vector<Run>& runs() const { return m_runs; }

private:
    std::string m_text;
    std::int64_t m_length = 0;
    std::optional<std::int64_t> m_caret;
    std::vector<Run> m_runs;
    // The start of each block's content, outermost first.
    std::vector<std::pair<std::int64_t, Place>> m_anchors;
};

} // namespace veln::x11
