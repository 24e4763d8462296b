#include "eval/CsvField.h"

namespace veln::CsvField {

namespace {

bool startsLikeFormula(std::string_view value)
{
    return !value.empty() && (value.front() == '=' || value.front() == '+' || value.front() == '-' || value.front() == '@');
}

} // namespace

std::string text(std::string_view value)
{
    std::string cell = "\"";
    if (startsLikeFormula(value))
        cell += '\'';
    for (const char c : value) {
        switch (c) {
        case '"':
            cell += "\"\"";
            break;
        case '\\':
            cell += "\\\\";
            break;
        case '\n':
            cell += "\\n";
            break;
        case '\r':
            cell += "\\r";
            break;
        default:
            cell += c;
        }
    }
    cell += '"';
    return cell;
}

std::string label(std::string_view value)
{
    if (startsLikeFormula(value) || value.find_first_of(",\"\r\n") != std::string_view::npos)
        return text(value);
    return std::string(value);
}

} // namespace veln::CsvField
