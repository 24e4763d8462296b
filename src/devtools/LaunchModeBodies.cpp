// The developer modes that exist in this build, by switch name. Each mode's own work adds its
// line here; a switch without a body reports that its mode is not built yet.
#include "devtools/AXProbe.h"
#include "devtools/ConsoleDemo.h"
#include "devtools/ContextEval.h"
#include "devtools/ContextTestHarness.h"
#include "devtools/EngineStress.h"
#include "devtools/LaunchModes.h"
#include "devtools/MLXBench.h"
#include "devtools/MLXModes.h"
#include "devtools/ModeSetup.h"
#include "devtools/VLMProbe.h"
#include "devtools/VisionProbe.h"
#include "eval/Evaluator.h"
#include "eval/InstantBacktest.h"
#include "eval/NgramBacktest.h"
#include "eval/Pass20.h"
#include "eval/PredTest.h"
#include "prediction/InferenceRuntime.h"

#include <cstdio>
#include <iostream>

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
    bodies["TARNO_RELOADRACE"] = [](const LaunchModeArgument& argument, std::function<void(int)> finish) {
        EngineStress::runReloadRace(ModeSetup::standard(), argument.count, std::move(finish));
    };
    bodies["TARNO_BENCHRACE"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        EngineStress::runBenchRace(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        MLXModes::runMLXTest(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXTIME"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        MLXModes::runMLXTime(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXSPLIT"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        MLXModes::runMLXSplit(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXRACE"] = [](const LaunchModeArgument& argument, std::function<void(int)> finish) {
        MLXModes::runMLXRace(ModeSetup::standard(), argument.count, std::move(finish));
    };
    bodies["TARNO_MLXLOADRACE"] = [](const LaunchModeArgument& argument, std::function<void(int)> finish) {
        MLXModes::runMLXLoadRace(ModeSetup::standard(), argument.count, std::move(finish));
    };
    bodies["TARNO_DEMO"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        ConsoleDemo::runDemo(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXDEMO"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        ConsoleDemo::runMLXDemo(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_MLXBENCH"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        MLXBench::run(ModeSetup::standard(), std::move(finish));
    };
    bodies["TARNO_VLMTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        finish(VLMProbe::run(std::cout));
    };
    bodies["TARNO_CTXTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        ContextTestHarness::run(ModeSetup::standard().harness(), std::move(finish));
    };
    bodies["TARNO_CTXEVAL"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        ContextEval::run(ModeSetup::standard().harness(), std::move(finish));
    };
    bodies["TARNO_AXPROBE"] = [](const LaunchModeArgument& argument, std::function<void(int)> finish) {
        AXProbe::run(argument.text, std::cout, std::filesystem::path(AXProbe::logPath), std::move(finish));
    };
    bodies["TARNO_BACKTEST"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        finish(NgramBacktest::run());
    };
    bodies["TARNO_INSTANT_BACKTEST"] = [](const LaunchModeArgument& argument, std::function<void(int)> finish) {
        finish(InstantBacktest::run(argument.text));
    };
    return bodies;
}

} // namespace veln::LaunchModes
