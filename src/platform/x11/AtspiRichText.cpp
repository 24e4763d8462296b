#include "platform/x11/AtspiRichText.h"

#include "platform/x11/AtspiCall.h"

#include <string>

namespace veln::x11::AtspiRichText {

namespace {

// What one reading may cost: an editor of a few hundred paragraphs is read; a bigger one offers
// no text rather than stalling every key.
constexpr int maxElements = 600;
constexpr int maxDepth = 24;

constexpr std::string_view objectReplacementUtf8 = "\xEF\xBF\xBC";

std::u32string codePoints(std::string_view text)
{
    std::u32string out;
    glong count = 0;
    gunichar* chars = g_utf8_to_ucs4_fast(text.data(), static_cast<glong>(text.size()), &count);
    if (chars) {
        out.assign(chars, chars + count);
        g_free(chars);
    }
    return out;
}

// The layout the element announces ("display" in its attributes), else what its role usually is.
bool isBlock(AtspiAccessible* object)
{
    if (GHashTable* attributes = atspi_accessible_get_attributes(object, nullptr)) {
        const auto* display = static_cast<const char*>(g_hash_table_lookup(attributes, "display"));
        std::optional<bool> block;
        if (display && *display) {
            const std::string_view d = display;
            block = !d.starts_with("inline") && d != "contents" && d != "none";
        }
        g_hash_table_unref(attributes);
        if (block)
            return *block;
    }
    switch (atspi_accessible_get_role(object, nullptr)) {
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_HEADING:
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_TABLE:
    case ATSPI_ROLE_TABLE_ROW:
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_SEPARATOR:
    case ATSPI_ROLE_PANEL:
        return true;
    default:
        return false;
    }
}

class Reader {
public:
    Reader(RichTextReading& reading, const Wrap& wrap)
        : m_reading(reading)
        , m_wrap(wrap)
    {
    }

    AXError error = AXError::success;

    // The node of an element whose text is `text` (`element` null for the element read, which
    // holds the reading); `caret` when the caret is in it or in an object it embeds.
    std::unique_ptr<HypertextNode> node(const std::shared_ptr<AtspiElement>& element, AtspiAccessible* object,
                                        std::string_view text, std::optional<std::int64_t> caret, int depth)
    {
        auto n = std::make_unique<HypertextNode>();
        n->element = static_cast<int>(m_reading.elements.size());
        m_reading.elements.push_back(element);
        n->text = codePoints(text);
        m_reading.lengths.push_back(static_cast<std::int64_t>(n->text.size()));
        if (element) {
            if (!element->block)
                element->block = isBlock(object);
            n->block = *element->block;
        }
        n->caret = caret && *caret >= 0 ? caret : std::nullopt;
        std::int64_t objects = 0;
        for (char32_t c : n->text)
            objects += c == FlatText::objectReplacement ? 1 : 0;
        if (objects == 0)
            return n;
        if (depth >= maxDepth)
            return fail(AXError::failure);
        Ref<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(object));
        if (!hypertext)
            return fail(AXError::failure);
        CallError failure;
        const int links = atspi_hypertext_get_n_links(hypertext.get(), failure.out());
        if (failure)
            return fail(failure.axError());
        // Browsers list the links in the order of their objects; one that lists them otherwise
        // is asked where each object is.
        const bool inOrder = links == objects;
        int index = 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(n->text.size()); ++i) {
            if (n->text[static_cast<std::size_t>(i)] != FlatText::objectReplacement)
                continue;
            const int link =
                inOrder ? index : atspi_hypertext_get_link_index(hypertext.get(), static_cast<gint>(i), failure.out());
            ++index;
            if (failure)
                return fail(failure.axError());
            if (link < 0)
                return fail(AXError::failure);
            // The caret at an object is in it when the object itself says so (a paragraph or a
            // link it holds); otherwise it stands just before it.
            bool caretHeld = false;
            auto child = embedded(hypertext.get(), link, n->caret == i, caretHeld, depth);
            if (error != AXError::success)
                return nullptr;
            if (caretHeld)
                n->caret.reset();
            n->children.push_back({i, std::move(child)});
        }
        return n;
    }

private:
    std::unique_ptr<HypertextNode> fail(AXError e)
    {
        error = e;
        return nullptr;
    }

    // The node of the object behind one link; null for an object without text (and on failure,
    // with `error` set).
    std::unique_ptr<HypertextNode> embedded(AtspiHypertext* hypertext, int link, bool caretThere, bool& caretHeld,
                                            int depth)
    {
        CallError failure;
        Ref<AtspiHyperlink> hyperlink(atspi_hypertext_get_link(hypertext, link, failure.out()));
        if (failure || !hyperlink)
            return fail(failure ? failure.axError() : AXError::failure);
        AtspiAccessible* object = atspi_hyperlink_get_object(hyperlink.get(), 0, failure.out());
        if (failure || !object) {
            if (object)
                g_object_unref(object);
            return fail(failure ? failure.axError() : AXError::failure);
        }
        if (static_cast<int>(m_reading.elements.size()) >= maxElements) {
            g_object_unref(object);
            return fail(AXError::failure);
        }
        std::shared_ptr<AtspiElement> element = m_wrap(object);
        Ref<AtspiText> text(atspi_accessible_get_text_iface(element->object()));
        if (!text)
            return nullptr; // an image: nothing of it is text
        gchar* value = atspi_text_get_text(text.get(), 0, -1, failure.out());
        const std::string own = value ? value : "";
        g_free(value);
        if (failure)
            return fail(failure.axError());
        std::optional<std::int64_t> caret;
        if (caretThere) {
            const int at = atspi_text_get_caret_offset(text.get(), failure.out());
            if (failure)
                return fail(failure.axError());
            if (at >= 0) {
                caret = at;
                caretHeld = true;
            }
        }
        return node(element, element->object(), own, caret, depth + 1);
    }

    RichTextReading& m_reading;
    const Wrap& m_wrap;
};

} // namespace

bool holdsObjects(std::string_view text)
{
    return text.find(objectReplacementUtf8) != std::string_view::npos;
}

bool reads(AtspiAccessible* element)
{
    Ref<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE))
        return false;
    Ref<AtspiHypertext> hypertext(atspi_accessible_get_hypertext_iface(element));
    return hypertext != nullptr;
}

std::optional<RichTextReading> read(const AtspiElement& element, std::string_view text, std::int64_t caret,
                                    const Wrap& wrap, AXError& error)
{
    RichTextReading reading;
    Reader reader(reading, wrap);
    auto root = reader.node(nullptr, element.object(), text, caret, 0);
    if (!root) {
        error = reader.error == AXError::success ? AXError::failure : reader.error;
        return std::nullopt;
    }
    reading.flat = FlatText::build(*root);
    return reading;
}

} // namespace veln::x11::AtspiRichText
