#include "platform/x11/FlatText.h"

#include <algorithm>

namespace veln::x11 {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Rich editors keep a typed space visible (at the end of a line, or after another space) by
// storing it as a no-break space; the user typed, and sees, a space.
char32_t shown(char32_t c)
{
    return c == U'\u00A0' ? U' ' : c;
}

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

class Builder {
public:
    std::u32string text;
    std::optional<std::int64_t> caret;
    std::vector<FlatText::Run> runs;
    // Where each block's content starts: an empty paragraph has no character to tell its place.
    std::vector<std::pair<std::int64_t, FlatText::Place>> anchors;

    void emit(const HypertextNode& node, bool isRoot, bool caretAtStart)
    {
        const bool block = node.block || isRoot;
        if (node.block && !isRoot)
            startBlock();
        else if (m_breakPending && !node.text.empty())
            breakLine(); // an inline object after a block starts the next line
        if (block)
            anchors.emplace_back(position(), FlatText::Place{node.element, 0});
        if (caretAtStart && !caret)
            caret = position();
        std::size_t next = 0; // the next embedded object
        const auto size = static_cast<std::int64_t>(node.text.size());
        for (std::int64_t i = 0; i < size; ++i) {
            const bool here = node.caret == i;
            const char32_t c = node.text[static_cast<std::size_t>(i)];
            if (c != FlatText::objectReplacement) {
                // A block's last line break (a <br> that ends it, or the one that holds an empty
                // paragraph open) adds no line of its own.
                const bool closing = block && i == size - 1 && isLineBreak(c);
                if (m_breakPending && !closing)
                    breakLine();
                if (here)
                    caret = position();
                if (!closing)
                    append(node.element, i, shown(c));
                continue;
            }
            while (next < node.children.size() && node.children[next].offset < i)
                ++next;
            const HypertextNode* child =
                next < node.children.size() && node.children[next].offset == i ? node.children[next].node.get() : nullptr;
            if (child)
                emit(*child, false, here);
            else if (here)
                caret = position();
        }
        if (node.caret && *node.caret >= size)
            caret = position();
        if (node.block && !isRoot)
            m_breakPending = true;
    }

private:
    std::int64_t position() const { return static_cast<std::int64_t>(text.size()); }

    // A block starts a line of its own: after whatever came before it on the line, and after the
    // block before it even where that one was empty (an empty paragraph is a line too).
    void startBlock()
    {
        if (m_breakPending || (!text.empty() && !isLineBreak(text.back())))
            text += U'\n';
        m_breakPending = false;
    }

    // Text after a block starts the next line.
    void breakLine()
    {
        text += U'\n';
        m_breakPending = false;
    }

    void append(int element, std::int64_t offset, char32_t c)
    {
        const std::int64_t at = position();
        if (!runs.empty() && runs.back().element == element && runs.back().end() == at
            && runs.back().elementStart + runs.back().length == offset)
            ++runs.back().length;
        else
            runs.push_back({element, offset, at, 1});
        text += c;
    }

    bool m_breakPending = false;
};

} // namespace

FlatText FlatText::build(const HypertextNode& root)
{
    Builder builder;
    builder.emit(root, true, false);
    FlatText flat;
    flat.m_length = static_cast<std::int64_t>(builder.text.size());
    for (char32_t c : builder.text)
        appendUtf8(flat.m_text, c);
    flat.m_caret = builder.caret;
    flat.m_runs = std::move(builder.runs);
    flat.m_anchors = std::move(builder.anchors);
    return flat;
}

std::optional<FlatText::Place> FlatText::characterAt(std::int64_t offset) const
{
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), offset, [](std::int64_t o, const Run& r) { return o < r.start; });
    if (it == m_runs.begin())
        return std::nullopt;
    --it;
    if (offset >= it->end())
        return std::nullopt;
    return Place{it->element, it->elementStart + (offset - it->start)};
}

std::optional<FlatText::Place> FlatText::positionAt(std::int64_t offset) const
{
    if (auto inside = characterAt(offset))
        return inside;
    // The start of a block with nothing in it (the innermost, where blocks start together).
    for (auto it = m_anchors.rbegin(); it != m_anchors.rend(); ++it) {
        if (it->first == offset)
            return it->second;
    }
    for (const Run& r : m_runs) {
        if (r.end() == offset)
            return Place{r.element, r.elementStart + r.length};
    }
    for (const Run& r : m_runs) {
        if (r.start == offset)
            return Place{r.element, r.elementStart};
    }
    return std::nullopt;
}

std::vector<FlatText::Run> FlatText::runsWithin(std::int64_t from, std::int64_t to) const
{
    std::vector<Run> out;
    for (const Run& r : m_runs) {
        const std::int64_t start = std::max(from, r.start);
        const std::int64_t end = std::min(to, r.end());
        if (start < end)
            out.push_back({r.element, r.elementStart + (start - r.start), start, end - start});
    }
    return out;
}

} // namespace veln::x11
