#include "platform/ibus/InputFieldPrivacy.h"

#include "base/Text.h"

#include <ibus.h>

namespace veln::ibus {

namespace {

bool isMaskCharacter(char32_t c)
{
    return c == U'*' || c == U'\u25CF' || c == U'\u2022' || c == U'\u2219';
}

} // namespace

bool isMaskedText(std::string_view text)
{
    if (text.empty())
        return false;
    for (std::size_t i = 0; i < text.size();) {
        if (!isMaskCharacter(text::nextCodePoint(text, i)))
            return false;
    }
    return true;
}

bool isSecureInputField(unsigned purpose, unsigned hints, std::string_view text)
{
    if (purpose == IBUS_INPUT_PURPOSE_PASSWORD || purpose == IBUS_INPUT_PURPOSE_PIN)
        return true;
    // A field that asks for its input not to be remembered (a private window's) learns nothing.
    if (hints & IBUS_INPUT_HINT_PRIVATE)
        return true;
    return isMaskedText(text);
}

} // namespace veln::ibus
