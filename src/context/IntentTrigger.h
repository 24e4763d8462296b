// One weighted phrase the writing-intent classifier looks for, and where in the text it looks.
// A plain constant value; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct IntentTrigger {
    // leading: the trimmed current line starts with the needle; docLeading: the document head does;
    // trailing: the current line's last 80 characters end with it (or with it and one space);
    // contains: it occurs in the document's last 400 characters; openQuote: a quotation is open on
    // the current line (the needle is not read); regex: never matches.
    enum class Position { leading, docLeading, trailing, contains, openQuote, regex };

    std::string needle; // lower case; empty for openQuote
    Position position = Position::contains;
    double weight = 0;
};

std::string_view toString(IntentTrigger::Position position);
std::optional<IntentTrigger::Position> intentTriggerPositionFromString(std::string_view name);

} // namespace veln
