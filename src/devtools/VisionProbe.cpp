#include "devtools/VisionProbe.h"

#include <mtmd.h>

namespace veln::VisionProbe {

LibraryDefaults libraryDefaults()
{
    const char* marker = mtmd_default_marker();
    const mtmd_context_params params = mtmd_context_params_default();
    return {marker ? marker : "", params.use_gpu, params.n_threads};
}

std::vector<std::string> reportLines(const LibraryDefaults& defaults, const std::string& runtimeSummary)
{
    return {
        "VISIONPROBE: libmtmd linked ✓  marker=" + defaults.marker + "  use_gpu="
            + (defaults.useGpu ? "true" : "false") + "  n_threads=" + std::to_string(defaults.threads),
        "VISIONPROBE: InferenceRuntime → " + runtimeSummary,
    };
}

} // namespace veln::VisionProbe
