// UTF-8/UTF-16 conversion for the simulated desktop, whose fields keep their text in UTF-16 like
// real text views do (carets and ranges count UTF-16 units). Ill-formed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace veln::sim::SimText {

std::u16string fromUtf8(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
// Code point boundaries, so the simulated keyboard never splits a surrogate pair.
std::size_t previousBoundary(std::u16string_view text, std::size_t offset);
std::size_t nextBoundary(std::u16string_view text, std::size_t offset);
// The first offset where the two texts differ (the shorter one's size when one begins the other).
std::size_t firstDifference(std::u16string_view a, std::u16string_view b);

} // namespace veln::sim::SimText
