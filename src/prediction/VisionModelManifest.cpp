#include "prediction/VisionModelManifest.h"

#include "base/AtomicFile.h"
#include "base/Json.h"

#include <system_error>

namespace veln::VisionModelManifest {
namespace {

VisionModelLookup failure(VisionRuntimeError::Kind kind, std::string detail)
{
    return VisionModelLookup{std::nullopt, VisionRuntimeError{kind, std::move(detail)}};
}

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

VisionModelLookup find(const std::filesystem::path& manifest, std::string_view hubID)
{
    using Kind = VisionRuntimeError::Kind;
    const auto text = AtomicFile::read(manifest, kMaxBytes);
    switch (text.status) {
    case AtomicFile::ReadStatus::ok: break;
    case AtomicFile::ReadStatus::missing: return failure(Kind::notListed, std::string(hubID));
    case AtomicFile::ReadStatus::unreadable:
        return failure(Kind::manifestUnreadable, "cannot read " + manifest.string());
    case AtomicFile::ReadStatus::tooLarge:
        return failure(Kind::manifestUnreadable, manifest.string() + " is larger than 1 MiB");
    }
    const auto document = Json::parse(text.bytes);
    if (!document || !document->is_object())
        return failure(Kind::manifestUnreadable, manifest.string() + " is not a JSON object");
    const auto* entry = Json::find(*document, hubID);
    if (!entry)
        return failure(Kind::notListed, std::string(hubID));
    const auto model = Json::stringAt(*entry, "model");
    if (model.empty())
        return failure(Kind::manifestUnreadable, "the entry for " + std::string(hubID) + " names no \"model\" file");
    const auto folder = manifest.parent_path();
    VisionModelFiles files{folder / model, std::nullopt};
    if (const auto projector = Json::stringAt(*entry, "projector"); !projector.empty())
        files.projector = folder / projector;
    for (const auto* path : {&files.model, files.projector ? &*files.projector : nullptr}) {
        if (path && !isRegularFile(*path))
            return failure(Kind::modelFileMissing, path->string());
    }
    return VisionModelLookup{std::move(files), std::nullopt};
}

} // namespace veln::VisionModelManifest
