// Reading a file whose path came from another application, safely: the path's symbolic links are
// resolved first, only a regular file is read (a FIFO, device or socket could block the reader
// for ever or never end), it is opened without blocking and without following a link swapped in
// since the check, and it is read only up to a size limit. Stateless; any thread.
#pragma once

#include "base/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace veln {

enum class RegularFileError {
    missing,     // no such file, or a link that leads nowhere
    notRegular,  // a folder, FIFO, device or socket
    tooLarge,    // more bytes than the limit
    unreadable,  // no permission, or reading failed
};

std::string_view toString(RegularFileError error);
std::string_view description(RegularFileError error);

namespace RegularFile {

// The whole file, when it is a regular file of at most `maxBytes` bytes.
Result<std::string, RegularFileError> read(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace RegularFile

} // namespace veln
