// The suggestion cleaner on any model output. The input is split at NUL bytes into the raw output,
// the prompt window, the profile, the text after the caret and the brief. Properties: a cleaned
// suggestion is valid UTF-8 on one line, as are the single rules' results. (Cleaning is not
// idempotent: an echo of the typed text is removed again from what is left.)
#include "FuzzTarget.h"

#include "base/Text.h"
#include "prediction/SuggestionCleaner.h"

#include <array>

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    using namespace std::string_literals;
    return {
        " the meeting on Friday.\nUser: thanks"s + '\0' + "Could we go over"s + '\0' + "I manage harbour projects"s + '\0' + ""s
            + '\0' + "Looking at the timetable."s,
        "[insert name] regards"s + '\0' + "Kind"s,
        "\xE2\x80\x9Cyou soon\xE2\x80\x9D and and and and and and"s + '\0' + "See"s + '\0' + ""s + '\0' + " soon"s,
        std::string("caf\xC3 \xF0\x9F\x98\x80\r\nnext", 16),
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    std::array<std::string_view, 5> parts{};
    std::string_view rest = fuzz::asText(data, size);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t nul = i + 1 < parts.size() ? rest.find('\0') : std::string_view::npos;
        parts[i] = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    // The engine hands the cleaner repaired text; the pipeline repairs what it reads from fields.
    std::array<std::string, 5> text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text[i] = text::repairUtf8(parts[i]);
    const std::string cleaned = SuggestionCleaner::cleanSuggestion(text[0], text[1], text[2], text[3], text[4]);
    VELN_FUZZ_CHECK(text::isValidUtf8(cleaned));
    VELN_FUZZ_CHECK(cleaned.find('\n') == std::string::npos);
    VELN_FUZZ_CHECK(SuggestionCleaner::clean(text[0], text[1]).find('\n') == std::string::npos);
    VELN_FUZZ_CHECK(text::isValidUtf8(SuggestionCleaner::firstSentence(text[0])));
    VELN_FUZZ_CHECK(text::isValidUtf8(SuggestionCleaner::trimTrailingDangling(text[0])));
    return 0;
}
