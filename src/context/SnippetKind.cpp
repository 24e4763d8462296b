#include "context/SnippetKind.h"

namespace veln {

std::string_view toString(SnippetKind kind)
{
    switch (kind) {
    case SnippetKind::clipboard: return "clipboard";
    case SnippetKind::screen: return "screen";
    case SnippetKind::content: return "content";
    }
    return "clipboard";
}

std::optional<SnippetKind> snippetKindFromString(std::string_view raw)
{
    for (SnippetKind kind : {SnippetKind::clipboard, SnippetKind::screen, SnippetKind::content}) {
        if (toString(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace veln
