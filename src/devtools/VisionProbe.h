// The vision-library probe mode: shows that llama.cpp's multimodal library is linked by printing
// its default media marker and context parameters, then the inference runtime's summary.
// Runs inline in the launch handler on the main thread.
#pragma once

#include <string>
#include <vector>

namespace veln::VisionProbe {

struct LibraryDefaults {
    std::string marker;
    bool useGpu = false;
    int threads = 0;
};

// The multimodal library's own defaults.
LibraryDefaults libraryDefaults();

// The two lines the probe prints, in order.
std::vector<std::string> reportLines(const LibraryDefaults& defaults, const std::string& runtimeSummary);

} // namespace veln::VisionProbe
