#include "prediction/NumericField.h"

#include "prediction/InstantText.h"

namespace veln::NumericField {

namespace T = InstantText;

bool isNumericField(std::string_view text)
{
    // The last line that holds anything but white space; found from the end of the text.
    std::string_view line;
    std::size_t end = text.size();
    while (true) {
        const std::size_t nl = end == 0 ? std::string_view::npos : text.find_last_of("\n\r", end - 1);
        const std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        line = text.substr(start, end - start);
        if (!T::trimWhitespaceAndNewlines(line).empty() || nl == std::string_view::npos)
            break;
        end = nl;
    }
    std::size_t letters = 0;
    std::size_t digits = 0;
    for (auto ch : T::characters(line)) {
        if (T::isDecimalDigitCharacter(ch))
            ++digits;
        else if (T::isLetterCharacter(ch))
            ++letters;
    }
    const std::size_t total = letters + digits;
    return total >= 3 && static_cast<double>(digits) >= 0.7 * static_cast<double>(total);
}

} // namespace veln::NumericField
