#include "eval/Evaluator.h"

#include "eval/CsvField.h"
#include "eval/EvalCorpus.h"
#include "eval/HarnessFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veln {
namespace {

using test::HarnessFixture;
using Answer = test::ScriptedHarnessState::Answer;

const char* const kGoldenCorpus = R"({"cases": [
  {"category": "greet", "prefix": "Hi Sam, thanks for "},
  {"category": "ctx", "prefix": "Following the numbers, ",
   "context": "Revenue grew 18% this quarter\nand churn fell to a record low across every region we serve."},
  {"category": "list", "prefix": "To do:\n- milk\n- "},
  {"category": "greet", "prefix": "He said \"hi\" and "}
]})";

std::size_t countLines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

int countOf(const std::vector<std::string>& calls, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

class EvaluatorTest : public ::testing::Test {
protected:
    std::optional<std::int32_t> run(std::map<std::string, std::string> variables)
    {
        variables["TARNO_EVAL"] = "";
        return h.run(&Evaluator::run, std::move(variables));
    }

    void scriptGoldenAnswers()
    {
        h.engine->answers["Hi Sam, thanks for "] = Answer{"the quick reply", 0.8, Millis(120)};
        h.engine->answers["Following the numbers, "] = Answer{"revenue grew nicely.", 0.6, Millis(80)};
        h.engine->answers["To do:\n- milk\n- "] = Answer{"", 0.9, Millis(10)};
        h.engine->answers["He said \"hi\" and "] = Answer{"=total \"now\" then", 0.5, Millis(0)};
    }

    HarnessFixture h;
};

TEST_F(EvaluatorTest, GoldenReportCsvAndSummaryFromAScriptedEngine)
{
    h.write("corpus.json", kGoldenCorpus);
    scriptGoldenAnswers();
    const auto status = run({{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_REPEATS", "1"},
                             {"TARNO_EVAL_SHORTCAPS", "2,3"}, {"TARNO_EVAL_CORPUS", "corpus.json"}});
    EXPECT_EQ(status, Evaluator::kStatusDone);

    const std::string row = "| zuvo | %d | 4 | 0.941 | 75% | 3.000 | 0.633 | 100% | 100% | 100% | 100% | 75% | 52 |\n";
    const auto summaryRow = [&](int cap) {
        std::string r = row;
        r.replace(r.find("%d"), 2, std::to_string(cap));
        return r;
    };
    const std::string expectedReport =
        "# Tarno Evaluation Report\n"
        "\n"
        "_Generated 2026-01-05T09:00:00Z_\n"
        "\n"
        "Rows: 8. Models: zuvo. shortCap sweep: 2, 3 (extendConfidence=0.450).\n"
        "\n"
        "## Summary (sorted by mean quality)\n"
        "\n"
        "| Model | shortCap | n | quality | shown% | avgWords | avgConf | onTopic(ctx) | noEcho | noMeta | noRestate | "
        "endsOk | latency(ms) |\n"
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n"
        + summaryRow(2) + summaryRow(3)
        + "\n"
          "## Best shortCap per model (by quality)\n"
          "\n"
          "- **zuvo**: shortCap **2** (quality 0.941, shown 75%, avgWords 3.000, avgConf 0.633, latency 52ms).\n"
          "\n"
          "## Samples \xE2\x80\x94 context-grounded cases (best shortCap per model)\n"
          "\n"
          "### zuvo \xE2\x80\x94 shortCap 2\n"
          "\n"
          "- _[ctx]_ ctx:`Revenue grew 18% this quarter and churn fell to a record low across ev\xE2\x80\xA6` "
          "`Following the numbers, ` \xE2\x86\x92 **revenue grew nicely.** (q=1.000, onTopic=\xE2\x9C\x93)\n"
          "\n"
          "## Samples \xE2\x80\x94 general (best shortCap per model)\n"
          "\n"
          "### zuvo \xE2\x80\x94 shortCap 2\n"
          "\n"
          "- _[ctx]_ `Following the numbers, ` \xE2\x86\x92 **revenue grew nicely.** (q=1.000)\n"
          "- _[greet]_ `Hi Sam, thanks for ` \xE2\x86\x92 **the quick reply** (q=1.000)\n"
          "- _[greet]_ `He said \"hi\" and ` \xE2\x86\x92 **=total \"now\" then** (q=1.000)\n"
          "- _[list]_ `To do:\xE2\x8F\x8E- milk\xE2\x8F\x8E- ` \xE2\x86\x92 **\xE2\x88\x85** (q=0.765)\n"
          "\n";
    EXPECT_EQ(h.read("docs/eval/eval-report.md"), expectedReport);

    std::string rows;
    for (const int cap : {2, 3}) {
        const std::string c = std::to_string(cap);
        rows += "zuvo," + c + ",greet,1,1,1,1,1,1,1,1,1,1,3,0.800,120,1.000,\"Hi Sam, thanks for \",\"\",\"the quick reply\"\n";
        rows += "zuvo," + c + ",ctx,1,1,1,1,1,1,1,1,1,1,3,0.600,80,1.000,\"Following the numbers, \","
                "\"Revenue grew 18% this quarter\\nand churn fell to a record low across every region we serve.\","
                "\"revenue grew nicely.\"\n";
        rows += "zuvo," + c + ",list,0,0,1,1,1,1,0,1,1,1,0,0.000,10,0.765,\"To do:\\n- milk\\n- \",\"\",\"\"\n";
        rows += "zuvo," + c + ",greet,1,1,1,1,1,1,1,1,1,1,3,0.500,0,1.000,\"He said \"\"hi\"\" and \",\"\","
                "\"'=total \"\"now\"\" then\"\n";
    }
    EXPECT_EQ(h.read("docs/eval/eval-raw.csv"),
              "model,shortCap,category,shown,nonEmpty,noEcho,noMeta,withinCap,notProfileEcho,endsOk,noExampleLeak,"
              "noRestate,onTopic,words,confidence,latencyMs,quality,prefix,context,output\n"
                  + rows);

    EXPECT_EQ(h.out.str(),
              "\n"
              "Model        cap  n     quality  shown   words  conf   latency\n"
                  + std::string(66, '-') + "\n"
                  "zuvo         2    4     0.941    75%  3.000  0.633  52ms\n"
                  "zuvo         3    4     0.941    75%  3.000  0.633  52ms\n"
                  "\n"
                  "EVAL DONE: best zuvo/shortCap=2 quality=0.941\n");

    const std::string err = h.err.str();
    EXPECT_TRUE(err.starts_with("TARNO EVAL: loaded 4 external cases from corpus.json\n"
                                "TARNO EVAL starting \xE2\x80\x94 models=[\"zuvo\"] repeats=1 cases=4 shortCaps=[2, 3] "
                                "extend=0.45\n"
                                "Loading model zuvo\xE2\x80\xA6\n"))
        << err;
    EXPECT_NE(err.find("  zuvo / shortCap 2: quality=0.941 shown=75% words=3.000 conf=0.633 latency=52ms\n"),
              std::string::npos);
    EXPECT_NE(err.find("EVAL zuvo 8/8 \xC2\xB7 0:00 elapsed\n"), std::string::npos) << "progress ends at the total";
    EXPECT_NE(err.find("Wrote " + (h.work.path() / "docs/eval/eval-report.md").string() + "\n"), std::string::npos);
    EXPECT_NE(err.find("Wrote " + (h.work.path() / "docs/eval/eval-raw.csv").string() + "\n"), std::string::npos);

    const auto& calls = h.engine->calls;
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "load zuvo");
    EXPECT_EQ(calls[1], "length 2 0.45");
    EXPECT_EQ(calls[2], "profile ");
    EXPECT_EQ(calls[3], "context ");
    EXPECT_EQ(calls[4], "predictWithConfidence Hi Sam, thanks for  @19 eval");
    EXPECT_EQ(countOf(calls, "confidence "), 0) << "neither threshold was given: the engine keeps its own";
}

TEST_F(EvaluatorTest, ParametersAndTheirEdges)
{
    h.write("corpus.json", R"({"cases":[{"prefix":"One "},{"prefix":"Two "},{"prefix":"Three "}]})");
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string startLine;
        std::vector<std::string> loads;
        int predictions;
        std::vector<std::string> lengthCalls;
        int confidenceCalls;
        std::string confidenceCall;
    };
    const Case cases[] = {
        {"spaces around names, a non-tier dropped", {{"TARNO_EVAL_MODELS", " zuvo , gpt4,, varo "}},
         "models=[\"zuvo\", \"varo\"] repeats=2 cases=3 shortCaps=[2, 3, 4] extend=0.45",
         {"load zuvo", "load varo"}, 36, {}, 0, ""},
        {"a repeated tier runs again", {{"TARNO_EVAL_MODELS", "drume,drume"}, {"TARNO_EVAL_REPEATS", "1"}},
         "models=[\"drume\", \"drume\"] repeats=1", {"load drume", "load drume"}, 18, {}, 0, ""},
        {"caps that do not parse give 2, 3, 4", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_SHORTCAPS", "a, b,1.5"}},
         "shortCaps=[2, 3, 4]", {"load zuvo"}, 18, {"length 2 0.45", "length 3 0.45", "length 4 0.45"}, 0, ""},
        {"caps are kept as listed, also out of range", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_SHORTCAPS", "0, 20,-1,+2"}},
         "shortCaps=[0, 20, -1, 2]", {"load zuvo"}, 24, {"length 0 0.45", "length 20 0.45", "length -1 0.45", "length 2 0.45"},
         0, ""},
        {"zero repeats predict once", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_REPEATS", "0"}},
         "repeats=0 cases=3", {"load zuvo"}, 9, {}, 0, ""},
        {"a malformed repeat count gives 2", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_REPEATS", " 3"}},
         "repeats=2 cases=3", {"load zuvo"}, 18, {}, 0, ""},
        {"a limit inside the list", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "2"}}, "cases=2",
         {"load zuvo"}, 12, {}, 0, ""},
        {"a limit as large as the list", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "3"}}, "cases=3",
         {"load zuvo"}, 18, {}, 0, ""},
        {"a zero limit", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "0"}}, "cases=3", {"load zuvo"}, 18, {},
         0, ""},
        {"a negative limit", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "-1"}}, "cases=3", {"load zuvo"}, 18,
         {}, 0, ""},
        {"only the early stop: the default show threshold joins it",
         {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_EARLYSTOP", "0.2"}}, "extend=0.45", {"load zuvo"}, 18, {}, 1,
         "confidence 0.2 0.12"},
        {"both thresholds", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_EARLYSTOP", "1e-1"}, {"TARNO_EVAL_SHOWTHRESH", "0.3"}},
         "extend=0.45", {"load zuvo"}, 18, {}, 1, "confidence 0.1 0.3"},
        {"a threshold that does not parse is not given", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_SHOWTHRESH", "high"}},
         "extend=0.45", {"load zuvo"}, 18, {}, 0, ""},
        {"an extend value is printed as read", {{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_EXTEND", "1.5"}},
         "extend=1.5", {"load zuvo"}, 18, {"length 2 1.5", "length 3 1.5", "length 4 1.5"}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.engine->calls.clear();
        h.err.str("");
        h.out.str("");
        auto env = c.env;
        env["TARNO_EVAL_CORPUS"] = "corpus.json";
        EXPECT_EQ(run(env), Evaluator::kStatusDone);
        EXPECT_NE(h.err.str().find(c.startLine), std::string::npos) << h.err.str();
        const auto& calls = h.engine->calls;
        std::vector<std::string> loads;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(loads), [](const std::string& s) { return s.starts_with("load "); });
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(countOf(calls, "predictWithConfidence "), c.predictions);
        if (!c.lengthCalls.empty()) {
            std::vector<std::string> lengths;
            std::copy_if(calls.begin(), calls.end(), std::back_inserter(lengths),
                         [](const std::string& s) { return s.starts_with("length "); });
            EXPECT_EQ(lengths, c.lengthCalls);
        }
        EXPECT_EQ(countOf(calls, "confidence "), c.confidenceCalls);
        if (c.confidenceCalls > 0) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), c.confidenceCall), calls.end());
        }
        EXPECT_EQ(countLines(h.read("docs/eval/eval-raw.csv")), static_cast<std::size_t>(c.predictions) + 1);
    }
}

TEST_F(EvaluatorTest, CapsAreShownAsListedInRowsAndReport)
{
    h.write("corpus.json", R"({"cases":[{"prefix":"One "}]})");
    h.engine->fallback = Answer{"fine words", 0.5, Millis(0)};
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_SHORTCAPS", "0,20"}, {"TARNO_EVAL_REPEATS", "1"},
                   {"TARNO_EVAL_EXTEND", "1.5"}, {"TARNO_EVAL_CORPUS", "corpus.json"}}),
              Evaluator::kStatusDone);
    const auto csv = h.read("docs/eval/eval-raw.csv");
    EXPECT_NE(csv.find("\nzuvo,0,external,"), std::string::npos);
    EXPECT_NE(csv.find("\nzuvo,20,external,"), std::string::npos);
    const auto report = h.read("docs/eval/eval-report.md");
    EXPECT_NE(report.find("shortCap sweep: 0, 20 (extendConfidence=1.500)."), std::string::npos) << report;
    EXPECT_NE(h.err.str().find("  zuvo / shortCap 20: quality="), std::string::npos);
}

TEST_F(EvaluatorTest, WithoutAnyVariableNoTierIsValidAndNothingIsWritten)
{
    EXPECT_EQ(run({}), Evaluator::kStatusDone);
    EXPECT_EQ(h.err.str(), "TARNO EVAL starting \xE2\x80\x94 models=[] repeats=2 cases=151 shortCaps=[2, 3, 4] "
                           "extend=0.45\n");
    EXPECT_EQ(h.out.str(), "EVAL ERROR: no valid models in TARNO_EVAL_MODELS=qwen3bBase\n");
    EXPECT_FALSE(h.exists("docs"));
    EXPECT_EQ(h.engine->enginesMade, 0);

    h.out.str("");
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "gpt, qwen"}}), Evaluator::kStatusDone);
    EXPECT_EQ(h.out.str(), "EVAL ERROR: no valid models in TARNO_EVAL_MODELS=gpt, qwen\n");
}

TEST_F(EvaluatorTest, ARepeatCountOutsideZeroToIntMaxIsRefused)
{
    struct Case {
        const char* value;
        const char* line;
    };
    const Case cases[] = {
        {"-2", "EVAL ERROR: TARNO_EVAL_REPEATS must be 0 or more (got -2)\n"},
        {"2147483648", "EVAL ERROR: TARNO_EVAL_REPEATS must be at most 2147483647 (got 2147483648)\n"},
        {"+9223372036854775807",
         "EVAL ERROR: TARNO_EVAL_REPEATS must be at most 2147483647 (got 9223372036854775807)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        h.out.str("");
        EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_REPEATS", c.value}}), Evaluator::kStatusRefused);
        EXPECT_EQ(h.out.str(), c.line);
        EXPECT_EQ(h.engine->enginesMade, 0);
        EXPECT_FALSE(h.exists("docs"));
    }
}

TEST_F(EvaluatorTest, FailedLoadsSkipTheirTierButTheReportsAreStillWritten)
{
    h.write("corpus.json", R"({"cases":[{"prefix":"One "}]})");
    h.engine->loadErrors["zuvo"] = "GGUF model 'zuvo.gguf' not found";
    h.engine->fallback = Answer{"fine words", 0.5, Millis(0)};
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo,varo"}, {"TARNO_EVAL_REPEATS", "1"}, {"TARNO_EVAL_CORPUS", "corpus.json"}}),
              Evaluator::kStatusDone);
    EXPECT_TRUE(h.out.str().starts_with("EVAL ERROR: failed to load zuvo: GGUF model 'zuvo.gguf' not found\n"));
    EXPECT_TRUE(h.out.str().ends_with("EVAL DONE: best varo/shortCap=2 quality=1.000\n")) << h.out.str();
    const auto report = h.read("docs/eval/eval-report.md");
    EXPECT_NE(report.find("Models: zuvo, varo."), std::string::npos);
    EXPECT_EQ(report.find("| zuvo |"), std::string::npos);
    EXPECT_EQ(report.find("### zuvo"), std::string::npos);
    EXPECT_EQ(report.find("**zuvo**"), std::string::npos);
    EXPECT_EQ(h.engine->enginesAlive, 0) << "every tier's engine is let go";

    // Every tier failing still writes both files: empty tables, the CSV header only.
    h.out.str("");
    h.engine->loadErrors["varo"] = "llama.cpp failed to load GGUF at /m/varo.gguf.";
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo,varo"}, {"TARNO_EVAL_CORPUS", "corpus.json"}}), Evaluator::kStatusDone);
    EXPECT_EQ(countLines(h.read("docs/eval/eval-raw.csv")), 1u);
    EXPECT_TRUE(h.out.str().ends_with("\n\nModel        cap  n     quality  shown   words  conf   latency\n"
                                      + std::string(66, '-') + "\n\nEVAL DONE: no results\n"))
        << h.out.str();
}

TEST_F(EvaluatorTest, EqualBestQualityGoesToTheEarlierTier)
{
    h.write("corpus.json", R"({"cases":[{"prefix":"One "}]})");
    h.engine->fallback = Answer{"fine words", 0.5, Millis(0)};
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "varo,zuvo"}, {"TARNO_EVAL_SHORTCAPS", "3"}, {"TARNO_EVAL_CORPUS", "corpus.json"}}),
              Evaluator::kStatusDone);
    EXPECT_TRUE(h.out.str().ends_with("EVAL DONE: best varo/shortCap=3 quality=1.000\n")) << h.out.str();
}

TEST_F(EvaluatorTest, TheCaretCountsUtf16Units)
{
    // "👋" is two UTF-16 units but one character; "é" one unit.
    h.write("corpus.json", R"({"cases":[{"prefix":"Hi \ud83d\udc4b caf\u00e9 "}]})");
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_REPEATS", "1"}, {"TARNO_EVAL_SHORTCAPS", "2"},
                   {"TARNO_EVAL_CORPUS", "corpus.json"}}),
              Evaluator::kStatusDone);
    EXPECT_NE(std::find(h.engine->calls.begin(), h.engine->calls.end(),
                        "predictWithConfidence Hi \xF0\x9F\x91\x8B caf\xC3\xA9  @11 eval"),
              h.engine->calls.end());
}

TEST_F(EvaluatorTest, AnUnusableCorpusFileFallsBackSilently)
{
    h.write("bad.json", R"({"cases":[{"prefix":"One "},"two"]})");
    for (const char* path : {"bad.json", "missing.json"}) {
        SCOPED_TRACE(path);
        h.err.str("");
        EXPECT_EQ(run({{"TARNO_EVAL_CORPUS", path}}), Evaluator::kStatusDone);
        EXPECT_EQ(h.err.str().find("loaded"), std::string::npos);
        EXPECT_NE(h.err.str().find(" cases=151 "), std::string::npos);
    }
}

TEST_F(EvaluatorTest, TheDefaultsOnTheBuiltInCorpus)
{
    h.engine->fallback = Answer{"sounds good", 0.5, Millis(0)};
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo"}}), Evaluator::kStatusDone);
    const auto report = h.read("docs/eval/eval-report.md");
    EXPECT_NE(report.find("Rows: 906."), std::string::npos);
    for (const int cap : {2, 3, 4})
        EXPECT_NE(report.find("| zuvo | " + std::to_string(cap) + " | 302 |"), std::string::npos) << cap;
    EXPECT_EQ(countLines(h.read("docs/eval/eval-raw.csv")), 907u);
}

TEST_F(EvaluatorTest, AReportThatCannotBeWrittenIsAnErrorNotAWroteLine)
{
    h.write("corpus.json", R"({"cases":[{"prefix":"One "}]})");
    // A file where the report folder should be.
    h.write("docs/eval", "not a folder");
    EXPECT_EQ(run({{"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_CORPUS", "corpus.json"}}),
              Evaluator::kStatusReportNotWritten);
    EXPECT_EQ(h.err.str().find("Wrote "), std::string::npos) << h.err.str();
    const std::string out = h.out.str();
    EXPECT_NE(out.find("EVAL ERROR: could not write " + (h.work.path() / "docs/eval/eval-report.md").string() + ": "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("EVAL ERROR: could not write " + (h.work.path() / "docs/eval/eval-raw.csv").string() + ": "),
              std::string::npos);
    EXPECT_NE(out.find("EVAL DONE: best zuvo/shortCap=2"), std::string::npos) << "the summary still comes";
}

TEST(CsvFieldTest, TextAndLabelCells)
{
    struct Case {
        const char* name;
        std::string value;
        std::string text;
        std::string label;
    };
    const Case cases[] = {
        {"plain", "hello world", "\"hello world\"", "hello world"},
        {"empty", "", "\"\"", ""},
        {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
        {"line feed and carriage return escaped", "a\r\nb", "\"a\\r\\nb\"", "\"a\\r\\nb\""},
        {"a backslash stays readable", "C:\\new", "\"C:\\\\new\"", "C:\\new"},
        {"a comma needs quotes in a label", "a,b", "\"a,b\"", "\"a,b\""},
        {"formula by =", "=1+1", "\"'=1+1\"", "\"'=1+1\""},
        {"formula by +", "+cmd", "\"'+cmd\"", "\"'+cmd\""},
        {"formula by -", "-2+3", "\"'-2+3\"", "\"'-2+3\""},
        {"formula by @", "@SUM(A1)", "\"'@SUM(A1)\"", "\"'@SUM(A1)\""},
        {"an inner = is harmless", "a=b", "\"a=b\"", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvField::text(c.value), c.text);
        EXPECT_EQ(CsvField::label(c.value), c.label);
    }
}

} // namespace
} // namespace veln
