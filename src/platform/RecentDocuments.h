// The documents the desktop lists as recently used, asked which one a window shows: the fallback
// for applications that do not tell the accessibility tree which file they have open. Main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class RecentDocuments {
public:
    virtual ~RecentDocuments() = default;
    // The local file of the best entry whose file name stands in the window's title and that one of
    // `applicationNames` (its program, its window class) opened; nothing when none fits or the file
    // is gone.
    virtual std::optional<std::filesystem::path> documentShownIn(std::string_view windowTitle,
                                                                 const std::vector<std::string>& applicationNames) = 0;
};

} // namespace veln
