// A private folder for the scratch files of one harness run (the per-case n-gram models): made
// under the temporary folder with an unpredictable name and mode 0700, and removed with
// everything in it when the owner goes away, on every path. Owned by the run; main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veln {

class ScratchFolder {
public:
    // Nothing when the folder cannot be made; `error` then says why.
    static std::optional<ScratchFolder> create(const std::string& prefix, std::string* error = nullptr);

    ScratchFolder(ScratchFolder&& other) noexcept;
    ScratchFolder& operator=(ScratchFolder&& other) noexcept;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScratchFolder(std::filesystem::path path) : m_path(std::move(path)) {}
    void remove();

    std::filesystem::path m_path;
};

} // namespace veln
