// Which fields the input method treats as secure: by declared purpose, by the private hint, and by
// masked text (browsers declare no purpose for password inputs but send their text as ●●●).
#include "platform/ibus/InputFieldPrivacy.h"

#include <gtest/gtest.h>
#include <ibus.h>

namespace veln::ibus {
namespace {

TEST(InputFieldPrivacyTest, SecureFields)
{
    struct Case {
        const char* name;
        unsigned purpose;
        unsigned hints;
        const char* text;
        bool secure;
    };
    const Case cases[] = {
        {"plain text", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "Hello there", false},
        {"empty plain field", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "", false},
        {"password purpose", IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE, "", true},
        {"password purpose with clear text", IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE, "hunter2", true},
        {"PIN purpose", IBUS_INPUT_PURPOSE_PIN, IBUS_INPUT_HINT_NONE, "12", true},
        {"digits are not a PIN", IBUS_INPUT_PURPOSE_DIGITS, IBUS_INPUT_HINT_NONE, "12", false},
        {"e-mail", IBUS_INPUT_PURPOSE_EMAIL, IBUS_INPUT_HINT_NONE, "me@example.com", false},
        {"private hint", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_PRIVATE, "Dear Ann", true},
        {"other hints", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_SPELLCHECK | IBUS_INPUT_HINT_WORD_COMPLETION,
         "Dear Ann", false},
        {"black circles", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "\u25CF\u25CF\u25CF", true},
        {"bullets", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "\u2022\u2022", true},
        {"asterisks", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "*****", true},
        {"one mask character", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "\u25CF", true},
        {"masks among words", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "rated ***** by", false},
        {"a circle after text", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "a\u25CF", false},
        {"masks and a space", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "\u25CF\u25CF ", false},
        {"broken UTF-8 is not a mask", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "\xE2\x97", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSecureInputField(c.purpose, c.hints, c.text), c.secure) << c.name;
}

} // namespace
} // namespace veln::ibus
