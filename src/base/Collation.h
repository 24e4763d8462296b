// Ordering of names as people read them: the user's locale's collation, ignoring case but not
// accents ("alpha" before "Beta", "Émile" next to "Emma"). For sorting lists a person scans, such
// as application names. Stateless; any thread (each thread keeps its own collator).
#pragma once

#include <string_view>

namespace veln::Collation {

// Negative when `a` goes before `b`, zero when they compare equal (they differ at most in case),
// positive otherwise. Ill-formed UTF-8 compares as its replacement characters.
int compareIgnoringCase(std::string_view a, std::string_view b);

} // namespace veln::Collation
