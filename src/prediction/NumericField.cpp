#include "prediction/NumericField.h"

#include "base/Text.h"

#include <string>

namespace veln::NumericField {

namespace {

bool computeIsNumericField(std::string_view text)
{
    // The last piece between line feeds that is not empty (a line of blanks counts), or the whole
    // text when there is none.
    std::string_view line = text;
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t feed = text.rfind('\n', end - 1);
        const std::size_t begin = feed == std::string_view::npos ? 0 : feed + 1;
        if (begin < end) {
            line = text.substr(begin, end - begin);
            break;
        }
        if (feed == std::string_view::npos)
            break;
        end = feed;
    }
    // Letters and numbers of any script; of those kept, the share that are numbers.
    std::size_t kept = 0;
    std::size_t numbers = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const char32_t cp = text::nextCodePoint(line, i);
        if (text::isNumber(cp)) {
            ++kept;
            ++numbers;
        } else if (text::isLetter(cp)) {
            ++kept;
        }
    }
    return kept >= 3 && static_cast<double>(numbers) >= 0.7 * static_cast<double>(kept);
}

// One reading is tested several times (learning, suppression, the instant layer), and a long last
// line costs a pass over all of it: the last answer is kept for the same text.
struct LastAnswer {
    std::string text;
    bool numeric = false;
    bool valid = false;
};

} // namespace

bool isNumericField(std::string_view text)
{
    thread_local LastAnswer last;
    if (last.valid && last.text == text)
        return last.numeric;
    last.numeric = computeIsNumericField(text);
    last.text.assign(text);
    last.valid = true;
    return last.numeric;
}

} // namespace veln::NumericField
