#include "eval/ScratchFolder.h"

#include "base/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

namespace veln {

std::optional<ScratchFolder> ScratchFolder::create(const std::string& prefix, std::string* error)
{
    std::error_code ignored;
    const auto base = Paths::temp();
    std::filesystem::create_directories(base, ignored);
    const std::string pattern = (base / (prefix + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder 0700 under a name nobody can guess or take first.
    if (!::mkdtemp(name.data())) {
        if (error)
            *error = "cannot make a private folder under " + base.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return ScratchFolder(std::filesystem::path(name.data()));
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

ScratchFolder::~ScratchFolder()
{
    remove();
}

void ScratchFolder::remove()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
    m_path.clear();
}

} // namespace veln
