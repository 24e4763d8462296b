// The vision model list: which identifiers it names, how its paths resolve, and the error each
// kind of broken or incomplete list gives.
#include "prediction/VisionModelManifest.h"

#include "prediction/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veln {
namespace {

using Kind = VisionRuntimeError::Kind;

TEST(VisionModelManifestTest, EntriesResolveToCheckedFiles)
{
    test::TempFolder folder;
    const auto manifest = folder.path / "vision-models.json";
    const auto model = folder.write("model.gguf", 10);
    const auto projector = folder.write("mmproj.gguf", 10);
    const auto elsewhere = folder.write("elsewhere.gguf", 10);
    const std::string id = "mlx-community/Qwen3-VL-2B-Instruct-4bit";
    struct Case {
        const char* name;
        std::optional<std::string> contents; // nothing: no file at all
        std::optional<VisionModelFiles> files;
        std::optional<VisionRuntimeError> error;
    };
    const Case cases[] = {
        {"no list at all", std::nullopt, std::nullopt, VisionRuntimeError{Kind::notListed, id}},
        {"not JSON", "{ nope", std::nullopt,
         VisionRuntimeError{Kind::manifestUnreadable, manifest.string() + " is not a JSON object"}},
        {"another identifier only", R"({"other/model": {"model": "model.gguf"}})", std::nullopt,
         VisionRuntimeError{Kind::notListed, id}},
        {"an entry without a model", R"({")" + id + R"(": {"projector": "mmproj.gguf"}})", std::nullopt,
         VisionRuntimeError{Kind::manifestUnreadable, "the entry for " + id + " names no \"model\" file"}},
        {"a list past its size limit, however well-formed",
         R"({")" + id + R"(": {"model": "model.gguf"}})" + std::string(VisionModelManifest::kMaxBytes, ' '),
         std::nullopt, VisionRuntimeError{Kind::manifestUnreadable, manifest.string() + " is larger than 1 MiB"}},
        {"a missing model file", R"({")" + id + R"(": {"model": "gone.gguf"}})", std::nullopt,
         VisionRuntimeError{Kind::modelFileMissing, (folder.path / "gone.gguf").string()}},
        {"a missing projector file", R"({")" + id + R"(": {"model": "model.gguf", "projector": "gone.gguf"}})",
         std::nullopt, VisionRuntimeError{Kind::modelFileMissing, (folder.path / "gone.gguf").string()}},
        {"a model alone, relative to the list", R"({")" + id + R"(": {"model": "model.gguf"}})",
         VisionModelFiles{model, std::nullopt}, std::nullopt},
        {"a model and its projector, one of them absolute",
         R"({")" + id + R"(": {"model": ")" + elsewhere.string() + R"(", "projector": "mmproj.gguf"}})",
         VisionModelFiles{elsewhere, projector}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(manifest);
        if (c.contents)
            std::ofstream(manifest) << *c.contents;
        const auto lookup = VisionModelManifest::find(manifest, id);
        EXPECT_EQ(lookup.files, c.files);
        EXPECT_EQ(lookup.error, c.error);
    }
}

} // namespace
} // namespace veln
