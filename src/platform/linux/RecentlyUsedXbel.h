// The desktop's list of recently used files, as GTK and Qt applications write it
// ($XDG_DATA_HOME/recently-used.xbel): read, and matched against a window's title and program.
// The file is parsed again only when it changed. Main thread.
#pragma once

#include "platform/RecentDocuments.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::linux_platform {

class RecentlyUsedXbel final : public RecentDocuments {
public:
    struct Application {
        std::string name;     // as the application registered itself, e.g. "gedit" or "Text Editor"
        std::string exec;     // its command, e.g. "'gedit %u'"
        std::string modified; // when it last used the file (ISO 8601, so later sorts later)
    };
    struct Entry {
        std::filesystem::path file; // the local file (entries for other addresses are left out)
        std::vector<Application> applications;
    };

    // $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel.
    static std::filesystem::path defaultFile();

    // The local entries of an xbel text; nothing readable gives none.
    static std::vector<Entry> parse(std::string_view xml);
    // The entry whose file name stands in the title as a whole name (not inside a longer one) and
    // that one of the names opened (its registered name or the program of its command, letter case
    // aside). The longest file name wins, then the latest use.
    static std::optional<std::filesystem::path> match(const std::vector<Entry>& entries, std::string_view windowTitle,
                                                      const std::vector<std::string>& applicationNames);

    explicit RecentlyUsedXbel(std::filesystem::path file = defaultFile());

    std::optional<std::filesystem::path> documentShownIn(std::string_view windowTitle,
                                                         const std::vector<std::string>& applicationNames) override;

private:
    std::filesystem::path m_file;
    // The file's state when it was last parsed.
    std::optional<std::filesystem::file_time_type> m_parsedTime;
    std::uintmax_t m_parsedSize = 0;
    std::vector<Entry> m_entries;
};

} // namespace veln::linux_platform
