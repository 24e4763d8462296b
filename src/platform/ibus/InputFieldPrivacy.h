// Whether a field an input method serves is secure: a password or PIN by its declared purpose, a
// field that asks not to be remembered, or one whose text arrives masked (browsers declare no purpose
// for their password inputs but hand their text over as ●●●). Secure fields get no suggestion and
// their text goes nowhere. Pure; any thread.
#pragma once

#include <string_view>

namespace veln::ibus {

// `purpose` and `hints` as the input method receives them (IBusInputPurpose, IBusInputHints);
// `text` the field's text around the caret, UTF-8.
bool isSecureInputField(unsigned purpose, unsigned hints, std::string_view text);

// True for a non-empty text made only of mask characters (●, •, ∙, *).
bool isMaskedText(std::string_view text);

} // namespace veln::ibus
