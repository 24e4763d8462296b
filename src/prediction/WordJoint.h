// Where a reply meets the typed text. A model that answers as a chat reply starts its answer
// fresh, so the space between the typed text and its first word is lost ("It was a" + "great").
// The space is put back when the typed text ends after punctuation, or in a whole word that the
// reply does not continue (the last typed word is spelled right, the two glued together are not),
// or in a word the reply follows with a number.
// Stateless; any thread the spell checker allows.
#pragma once

#include <string>
#include <string_view>

namespace veln {

class SpellChecker;

namespace WordJoint {

// `reply` as it should follow `typed`: unchanged, or with one space in front. Without a spell
// checker a reply after a letter is left as it is.
std::string spaced(std::string_view typed, std::string reply, SpellChecker* checker);

} // namespace WordJoint
} // namespace veln
