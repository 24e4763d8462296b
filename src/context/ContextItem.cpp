#include "context/ContextItem.h"

#include "base/Uuid.h"

#include <utility>

namespace veln {

std::string_view toString(ContextSource source)
{
    switch (source) {
    case ContextSource::clipboard: return "clipboard";
    case ContextSource::screen: return "screen";
    case ContextSource::content: return "content";
    }
    return "clipboard";
}

std::optional<ContextSource> contextSourceFromString(std::string_view raw)
{
    for (ContextSource source : {ContextSource::clipboard, ContextSource::screen, ContextSource::content}) {
        if (toString(source) == raw)
            return source;
    }
    return std::nullopt;
}

ContextItem ContextItem::make(ContextSource source, std::string text)
{
    return ContextItem{Uuid::make(), source, std::move(text)};
}

} // namespace veln
