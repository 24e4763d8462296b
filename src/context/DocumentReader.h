// One way of reading a kind of document: whether it claims a content type, and the snapshot it
// makes of a file. The document context service asks its readers in a fixed order and lets the
// first that claims the type read the file. Readers keep no state and run synchronously on the
// caller's thread. File paths come from other applications: every reader reads through
// RegularFile (regular files only, under a size limit), so no path can block it or exhaust memory.
#pragma once

#include "context/DocumentSnapshot.h"
#include "platform/UniformType.h"

#include <filesystem>
#include <optional>

namespace veln {

class DocumentReader {
public:
    virtual ~DocumentReader() = default;
    virtual bool canRead(const UniformType& type) const = 0;
    virtual std::optional<DocumentSnapshot> read(const std::filesystem::path& url) const = 0;
};

// The type of the file at `url`: what the file system reports for it; when it cannot say (the
// file is gone), the type of the path's extension; failing both, generic data.
UniformType resolvedUTType(const std::filesystem::path& url);

} // namespace veln
