// The timing of one benchmark run of an engine, shown on the control panel's benchmark card.
// Plain value; any thread.
#pragma once

#include <string>

namespace veln {

struct BenchmarkResult {
    std::string modelName;
    std::string engineLabel;
    // Timed predictions.
    int runs = 0;
    double avgMs = 0;
    double minMs = 0;
    double maxMs = 0;
    double medianMs = 0;

    bool operator==(const BenchmarkResult&) const = default;

    // "850 ms" below a second, "1.2 s" from a second on.
    static std::string friendly(double ms);
};

} // namespace veln
