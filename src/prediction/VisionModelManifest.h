// The list that maps the vision-language runtime's hub identifiers to local GGUF files: a JSON
// object (Paths::visionModels()) whose members are identifiers, each naming a "model"
// file and optionally an image "projector" file (paths relative to the list's folder, or
// absolute). Nothing is ever fetched: an identifier without an entry, or a listed file that is
// missing, is an error the load reports. Read afresh at every load; stateless, any thread.
#pragma once

#include "platform/VisionLanguageRuntime.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace veln {

struct VisionModelFiles {
    std::filesystem::path model;
    std::optional<std::filesystem::path> projector;

    bool operator==(const VisionModelFiles&) const = default;
};

struct VisionModelLookup {
    std::optional<VisionModelFiles> files;
    std::optional<VisionRuntimeError> error;
};

namespace VisionModelManifest {

// A list of a few entries is a few hundred bytes; a larger one is refused unread. A path that is
// not a regular file (a folder, a pipe that would block the read) is unreadable.
inline constexpr std::size_t kMaxBytes = 1 << 20;

// The files `manifest` lists for `hubID`, each checked to be a regular file.
VisionModelLookup find(const std::filesystem::path& manifest, std::string_view hubID);

} // namespace VisionModelManifest
} // namespace veln
