// The developer modes that exist in this build, by switch name. Each mode's own work adds its
// line here; a switch without a body reports that its mode is not built yet.
#include "devtools/LaunchModes.h"
#include "devtools/VisionProbe.h"
#include "eval/Evaluator.h"
#include "eval/NgramBacktest.h"
#include "eval/Pass20.h"
#include "eval/PredTest.h"
#include "prediction/InferenceRuntime.h"

#include <cstdio>

namespace veln::LaunchModes {

std::map<std::string, LaunchModeBody> builtBodies()
{
    std::map<std::string, LaunchModeBody> bodies;
    bodies["TARNO_VISIONPROBE"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        for (const auto& line : VisionProbe::reportLines(VisionProbe::libraryDefaults(), InferenceRuntime::summary()))
            std::printf("%s\n", line.c_str());
        finish(0);
    };
    bodies["TARNO_EVAL"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        Evaluator::run(HarnessSetup::standard(), [finish](std::int32_t status) { finish(status); });
    };
    bodies["TARNO_PASS20"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        Pass20::run(HarnessSetup::standard(), [finish](std::int32_t status) { finish(status); });
    };
    bodies["TARNO_PREDTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        PredTest::run(HarnessSetup::standard(), [finish](std::int32_t status) { finish(status); });
    };
    bodies["TARNO_BACKTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        finish(NgramBacktest::run());
    };
    return bodies;
}

} // namespace veln::LaunchModes
