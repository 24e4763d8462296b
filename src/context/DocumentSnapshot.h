// What the document readers make of one file: its type, title, the first 20000 characters of its
// text, a one-paragraph summary, a character count, a privacy flag and a change key (path,
// modification time and character count, not a digest). A sensitive snapshot keeps its title and
// type but carries no text. A plain value; any thread.
#pragma once

#include "platform/UniformType.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace veln {

struct DocumentSnapshot {
    static constexpr std::size_t kMaxTextCharacters = 20000;
    static constexpr std::size_t kMaxSummaryCharacters = 600;

    std::filesystem::path url;
    UniformType contentType = UniformType::data();
    std::string title;
    std::string fullText;
    std::string summary;
    int charCount = 0;
    bool sensitive = false;
    // path + "|" + modDateString(url) + "|" + charCount
    std::string contentHash;

    bool operator==(const DocumentSnapshot&) const = default;

    // The snapshot of a file whose whole text was extracted: the privacy filter sees the whole
    // text (and the path), the kept text is cut afterwards.
    static DocumentSnapshot make(const std::filesystem::path& url, UniformType contentType, std::string_view extractedText);

    // The file's name as shown, else the last path component, else the whole path.
    static std::string resolveTitle(const std::filesystem::path& url);
    // The words of the text joined by single spaces, at most 600 characters.
    static std::string makeSummary(std::string_view text);
    // The modification time as seconds since 1970, in the shortest decimal form that reads back
    // as the same number ("1767603600.0" for a whole second); "0" when it cannot be read.
    static std::string modDateString(const std::filesystem::path& url);
    // The change key without the count: path + "|" + modDateString(url).
    static std::string versionKey(const std::filesystem::path& url);
};

} // namespace veln
