#include "prediction/VisionModelManifest.h"

#include "base/Json.h"

#include <fstream>
#include <sstream>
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
    std::error_code error;
    if (!std::filesystem::exists(manifest, error))
        return failure(Kind::notListed, std::string(hubID));
    std::ifstream in(manifest, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
        return failure(Kind::manifestUnreadable, "cannot read " + manifest.string());
    const auto document = Json::parse(text.str());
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
