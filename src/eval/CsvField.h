// Cells of the harnesses' CSV files (RFC 4180): free text is always quoted, with quotes doubled
// and line breaks written as \n and \r (a backslash as \\) so that every row stays on one line;
// a cell that a spreadsheet would run as a formula (starting with = + - @) is neutralised with a
// leading apostrophe. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace veln::CsvField {

// A free-text cell, always quoted.
std::string text(std::string_view value);
// A label cell (a tier or a category): written as it is when it is plain, otherwise like text().
std::string label(std::string_view value);

} // namespace veln::CsvField
