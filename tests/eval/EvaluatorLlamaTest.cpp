// The evaluation on the real engine and the tiny deterministic model: a short run writes both
// reports with their exact headers and one row per prediction.
#include "eval/Evaluator.h"

#include "eval/HarnessFixture.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veln {
namespace {

TEST(EvaluatorLlamaTest, ASmallRunOnTheDeterministicModelWritesBothReports)
{
    test::HarnessFixture h;
    HarnessSetup setup = h.setup();
    test::TempDir models;
    setup.makeEngine = [models = models.path()] {
        PredictionEngine::Options options;
        options.modelsDirectory = models;
        // One thread: no spinning workers on a shared machine.
        options.systemInfo = std::make_shared<sim::SimulatedSystemInfo>(
            sim::SimulatedSystemInfo::Figures{16ull << 30, 8ull << 30, "Test CPU", 1, 1});
        return HarnessEngine::llama(options);
    };
    const auto status = h.run(&Evaluator::run,
                              {{"TARNO_EVAL", ""}, {"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "3"},
                               {"TARNO_EVAL_REPEATS", "1"}, {"TARNO_EVAL_SHORTCAPS", "2,4"},
                               {"TARNO_GGUF", TinyModels::kDeterministicPath}},
                              setup);
    EXPECT_EQ(status, Evaluator::kStatusDone);

    const auto csv = h.read("docs/eval/eval-raw.csv");
    EXPECT_TRUE(csv.starts_with("model,shortCap,category,shown,nonEmpty,noEcho,noMeta,withinCap,notProfileEcho,endsOk,"
                                "noExampleLeak,noRestate,onTopic,words,confidence,latencyMs,quality,prefix,context,output\n"))
        << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 3 * 2);
    EXPECT_NE(csv.find("great meeting"), std::string::npos) << "the model's own text reached the rows: " << csv;

    const auto report = h.read("docs/eval/eval-report.md");
    EXPECT_TRUE(report.starts_with("# Tarno Evaluation Report\n\n_Generated ")) << report;
    EXPECT_NE(report.find("Rows: 6. Models: zuvo. shortCap sweep: 2, 4 (extendConfidence=0.450)."), std::string::npos);
    EXPECT_NE(report.find("\n| zuvo | 2 | 3 | "), std::string::npos) << report;
    EXPECT_NE(report.find("\n| zuvo | 4 | 3 | "), std::string::npos) << report;
    EXPECT_NE(h.out.str().find("EVAL DONE: best zuvo/shortCap="), std::string::npos) << h.out.str();
}

} // namespace
} // namespace veln
