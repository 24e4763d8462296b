// Escaping for text placed into HTML: element content and quoted attribute values alike, so that
// text from anywhere (a window title, a typed word, a status line) can never open a tag, close an
// attribute or start a script. Ill-formed UTF-8 is repaired on the way. Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace veln::HtmlText {

// `&`, `<`, `>`, `"` and `'` as character references; everything else unchanged.
std::string escape(std::string_view text);
// Appends the escaped text to `out` (the renderers build one string per tree).
void appendEscaped(std::string& out, std::string_view text);

} // namespace veln::HtmlText
