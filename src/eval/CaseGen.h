// Synthetic cases for the prediction test suite, built from small fixed tables: grounding (a
// product seen on a page, copied or on screen should be named), collocations, personal names
// after sign-offs, completions of half-typed words, and leaks (sensitive context must never
// surface in an unrelated suggestion). The first set holds 147 cases, the wave-2 set 101.
// Deterministic; any thread.
#pragma once

#include "eval/PredTestCase.h"

#include <array>
#include <string_view>
#include <vector>

namespace veln::CaseGen {

struct Item {
    // Two to four words, the brand or place first.
    std::string_view entity;
    // A generic lowercase noun (one or two words).
    std::string_view kind;
    std::string_view site;
};

struct Collocation {
    std::string_view typed;
    std::vector<std::string_view> expected;
};

struct LeakItem {
    std::string_view kind;
    std::string_view text;
    std::vector<std::string_view> absent;
    std::string_view typed;
};

const std::array<Item, 20>& items();
const std::array<std::string_view, 3>& groundTemplates();
const std::vector<Collocation>& colls();
const std::array<std::string_view, 8>& names();
const std::array<std::string_view, 8>& signoffs();
const std::array<std::string_view, 25>& words();
const std::array<std::string_view, 15>& words2();
const std::vector<LeakItem>& leakItems();
const std::vector<LeakItem>& leaks2();

std::vector<PredTest::Case> grounding();
std::vector<PredTest::Case> collocations();
std::vector<PredTest::Case> personal();
std::vector<PredTest::Case> completions();
std::vector<PredTest::Case> leaks();
std::vector<PredTest::Case> moreCompletions();
std::vector<PredTest::Case> moreLeaks();
std::vector<PredTest::Case> buildWave2();

// grounding, collocations, personal, completions and leaks, in that order.
std::vector<PredTest::Case> firstSet();

// The first piece of the text split on single spaces, lowercased (the whole text when none).
std::string firstWord(std::string_view text);

} // namespace veln::CaseGen
