// Grounding cases for the prediction test suite from documents the developer already has: each
// readable PDF, text or Markdown file in the named folder becomes a case that pretends its most
// salient passage is on screen and expects the suggestion to name the document's most frequent
// content word or a word of its file name. Only reads; never follows a symbolic link, never
// opens a file whose path looks private or whose size is over the cap, and leaves out text the
// privacy filter marks. Synchronous, main thread.
#pragma once

#include "eval/PredTestCase.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veln::DocCaseBuilder {

// Files over these sizes are not read.
inline constexpr std::size_t kMaxPdfBytes = 32u << 20;
inline constexpr std::size_t kMaxTextBytes = 4u << 20;
inline constexpr std::size_t kPassageRadius = 140;
inline constexpr const char* kTyped = "The document I'm reading is mainly about ";
// The untracked file of personal skip fragments, one a line, under the working directory.
inline constexpr const char* kPersonalSkipFile = "Tests/predtest/docs-skip.txt";

struct Options {
    // Empty: no documents are read.
    std::filesystem::path folder;
    // Lowercase fragments of the developer's own private files, on top of skipName().
    std::vector<std::string> personalSkips;

    // The folder from TARNO_PREDTEST_DOCS_DIR only (relative to `workingDirectory`); personal
    // fragments from TARNO_PREDTEST_DOCS_SKIP (separated by commas) and from kPersonalSkipFile.
    static Options fromEnvironment(const std::filesystem::path& workingDirectory);
};

// Fragments of relative paths that name private kinds of documents.
const std::vector<std::string_view>& skipName();
const std::unordered_set<std::string>& stop();
const std::unordered_set<std::string>& nameJunk();

// At most `limit` cases, the first suitable files in enumeration order (names sorted, each folder
// before the files after it). Never fails: every problem only means fewer cases.
std::vector<PredTest::Case> build(std::int64_t limit, const Options& options);

// The steps, public for their tests.
std::optional<std::string> extractText(const std::filesystem::path& path, bool isPDF);
// The most frequent word of five or more characters that is no stop word and not all digits,
// counted at least three times; of equally frequent words the one seen first.
std::optional<std::string> salientTerm(std::string_view text);
std::string window(std::string_view text, std::string_view term, std::size_t radius);
std::vector<std::string> filenameTerms(std::string_view nameWithoutExtension);

} // namespace veln::DocCaseBuilder
