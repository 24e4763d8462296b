#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {

std::string_view toString(RegularFileError error)
{
    switch (error) {
    case RegularFileError::missing:
        return "missing";
    case RegularFileError::notRegular:
        return "notRegular";
    case RegularFileError::tooLarge:
        return "tooLarge";
    case RegularFileError::unreadable:
        return "unreadable";
    }
    return "unreadable";
}

std::string_view description(RegularFileError error)
{
    switch (error) {
    case RegularFileError::missing:
        return "The file does not exist.";
    case RegularFileError::notRegular:
        return "The path does not name a regular file.";
    case RegularFileError::tooLarge:
        return "The file is larger than the limit.";
    case RegularFileError::unreadable:
        return "The file could not be read.";
    }
    return "The file could not be read.";
}

namespace RegularFile {

Result<std::string, RegularFileError> read(const std::filesystem::path& path, std::size_t maxBytes)
{
    if (path.empty())
        return RegularFileError::missing;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
        return errno == EACCES ? RegularFileError::unreadable : RegularFileError::missing;
    struct stat before {};
    if (::stat(resolved, &before) != 0)
        return RegularFileError::missing;
    if (!S_ISREG(before.st_mode))
        return RegularFileError::notRegular;
    if (static_cast<unsigned long long>(before.st_size) > maxBytes)
        return RegularFileError::tooLarge;

    const int fd = ::open(resolved, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? RegularFileError::missing : RegularFileError::unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The path may have been replaced between the check and the open.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        return RegularFileError::unreadable;
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        return RegularFileError::notRegular;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(opened.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return RegularFileError::unreadable;
        }
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes)
            return RegularFileError::tooLarge;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

} // namespace RegularFile

} // namespace veln
