#include "context/ContextItem.h"

#include "base/Uuid.h"

#include <utility>

namespace veln {

ContextItem ContextItem::make(SnippetKind kind, std::string text)
{
    return ContextItem{Uuid::make(), kind, std::move(text)};
}

} // namespace veln
