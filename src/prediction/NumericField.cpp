#include "prediction/NumericField.h"

#include "base/Text.h"

#include <string>

namespace veln::NumericField {

namespace {

// Letters and numbers of any script in `piece`, added to the counts.
void count(std::string_view piece, std::size_t& kept, std::size_t& numbers)
{
    std::size_t i = 0;
    while (i < piece.size()) {
        const auto byte = static_cast<unsigned char>(piece[i]);
        if (byte < 0x80) {
            ++i;
            if (byte >= '0' && byte <= '9') {
                ++kept;
                ++numbers;
            } else if ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') {
                ++kept;
            }
            continue;
        }
        const char32_t cp = text::nextCodePoint(piece, i);
        if (text::isNumber(cp)) {
            ++kept;
            ++numbers;
        } else if (text::isLetter(cp)) {
            ++kept;
        }
    }
}

bool verdict(std::size_t kept, std::size_t numbers)
{
    // Of the letters and numbers kept, the share that are numbers.
    return kept >= 3 && static_cast<double>(numbers) >= 0.7 * static_cast<double>(kept);
}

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
    std::size_t kept = 0;
    std::size_t numbers = 0;
    count(line, kept, numbers);
    return verdict(kept, numbers);
}

// One reading is tested several times (learning, suppression, the instant layer), and typing
// mostly adds to the end of a line: the counts of the last line are kept, and text that only
// extends that line is counted from where the last one ended.
struct LastLine {
    std::string text;     // the whole text last asked about
    std::size_t kept = 0; // letters and numbers after its last line feed
    std::size_t numbers = 0;
    bool valid = false;
};

} // namespace

bool isNumericField(std::string_view text)
{
    thread_local LastLine last;
    if (text.empty() || text.back() == '\n') {
        // The last line is empty: the answer comes from an earlier one.
        last.valid = false;
        return computeIsNumericField(text);
    }
    // Counting on from the old end is exact only when it ended a character and no line began since.
    const bool extends = last.valid && text.size() >= last.text.size() && text.starts_with(last.text)
                         && static_cast<unsigned char>(last.text.back()) < 0x80
                         && text.find('\n', last.text.size()) == std::string_view::npos;
    if (extends) {
        count(text.substr(last.text.size()), last.kept, last.numbers);
    } else {
        const std::size_t feed = text.rfind('\n');
        last.kept = 0;
        last.numbers = 0;
        count(feed == std::string_view::npos ? text : text.substr(feed + 1), last.kept, last.numbers);
    }
    // A long field is asked about several times a reading: what is kept already is not copied again.
    if (extends)
        last.text.append(text.substr(last.text.size()));
    else
        last.text.assign(text);
    last.valid = true;
    return verdict(last.kept, last.numbers);
}

} // namespace veln::NumericField
