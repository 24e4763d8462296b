// The UTF-8 form of one UTF-16 text, kept between reads: each read compares the text with the one
// converted last and converts again only what follows the first change, so reading a long field
// after a key costs a comparison, not a conversion. Owned by the element it serves; main thread.
#pragma once

#include <string>
#include <string_view>

namespace veln::sim {

class Utf8Copy {
public:
    // SimText::toUtf8(text), valid until the next call.
    const std::string& of(std::u16string_view text);

private:
    std::u16string m_text;
    std::string m_utf8;
};

} // namespace veln::sim
