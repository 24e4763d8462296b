// A fresh private folder under the temporary directory for one test, removed afterwards.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace veln::test {

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "veln-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A file of `bytes` filler bytes in the folder.
    std::filesystem::path write(const std::string& name, std::size_t bytes) const
    {
        const auto file = path / name;
        std::ofstream out(file, std::ios::binary);
        out << std::string(bytes, 'x');
        return file;
    }

    std::filesystem::path path;
};

} // namespace veln::test
