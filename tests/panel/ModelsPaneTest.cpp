#include "PanelFixture.h"

#include "base/MainLoop.h"
#include "platform/DefaultsStore.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "ui/kit/Number.h"
#include "ui/panel/ModelsPane.h"

#include <cmath>
#include <limits>

namespace veln::ui {
namespace {

using test::PanelFixture;
using ModelState = RuntimeStatus::ModelState;

struct ModelsPaneTest : PanelFixture {
    // Opens a panel on the Models pane.
    std::unique_ptr<ViewDriver> openModels()
    {
        auto w = open();
        at(*w, "panes/vstack#0/models").click();
        settle(*w);
        return w;
    }

    void freeMemory(std::optional<std::uint64_t> bytes, std::uint64_t physical = 16ull << 30)
    {
        auto& info = static_cast<sim::SimulatedSystemInfo&>(*platform->systemInfo);
        auto figures = info.figures();
        figures.availableMemoryBytes = bytes;
        figures.physicalMemoryBytes = physical;
        info.setFigures(figures);
    }

    static std::uint64_t gigabytes(double gb) { return static_cast<std::uint64_t>(gb * static_cast<double>(1ull << 30)); }

    static BenchmarkResult result(double medianMs)
    {
        return BenchmarkResult{.modelName = "Veln Zuvo · Balanced",
                               .engineLabel = "llama.cpp (Metal)",
                               .runs = 12,
                               .avgMs = medianMs + 20,
                               .minMs = 180.4,
                               .maxMs = 1234,
                               .medianMs = medianMs};
    }

    // The coordinator's side of the benchmark slot: busy at once, the result `duration` later.
    void installBenchmark(std::optional<BenchmarkResult> answer, Millis duration = Millis(4000))
    {
        status().runBenchmark = [this, answer, duration] {
            ++benchmarkCalls;
            auto& runtime = RuntimeStatus::shared();
            if (runtime.benchmarkRunning())
                return;
            runtime.benchmarkRunning = true;
            pendingRun = MainLoop::main().startTimer(duration, [answer] {
                auto& rt = RuntimeStatus::shared();
                rt.lastBenchmark = answer;
                rt.benchmarkRunning = false;
            });
        };
    }

    // The last path segment of each child of the node `id`, in order.
    static std::vector<std::string> childSlots(ViewDriver& w, const std::string& id)
    {
        std::vector<std::string> slots;
        std::function<bool(const Node&)> walk = [&](const Node& node) {
            if (node.id == id) {
                for (const Node& child : node.children)
                    slots.push_back(child.id.substr(child.id.rfind('/') + 1));
                return true;
            }
            for (const Node& child : node.children)
                if (walk(child))
                    return true;
            return false;
        };
        walk(w.tree());
        return slots;
    }

    int benchmarkCalls = 0;
    Timer pendingRun;
};

const std::string kFreeMemoryPrefix =
    "Veln runs the largest model that fits your free memory and switches automatically as it changes — about ";

TEST_F(ModelsPaneTest, TheShownTierFollowsTheRunningModelOnlyInAutomaticMode)
{
    struct Case {
        const char* name;
        bool autoByRAM;
        std::optional<ModelChoice> active;
        ModelChoice picked;
        const char* shown;
        const char* description;
        const char* length;
    };
    const Case cases[] = {
        {"auto, varo running, zuvo picked", true, ModelChoice::varo, ModelChoice::zuvo, "Veln Varo · Sharper",
         "Built on Qwen3-VL-4B (Apache-2.0). Sharper; needs more RAM.",
         "Predicts up to 10 words at a time · Tab takes a word, → takes the whole phrase."},
        {"auto, nothing loaded yet", true, std::nullopt, ModelChoice::drume, "Veln Drume · Most capable",
         "Built on Qwen3-VL-8B (Apache-2.0). Most capable; for 16 GB+ machines.",
         "Predicts up to 15 words at a time · Tab takes a word, → takes the whole phrase."},
        {"manual, drume still running", false, ModelChoice::drume, ModelChoice::zuvo, "Veln Zuvo · Balanced",
         "Built on Qwen3-VL-2B (Apache-2.0). Fast, unified text+vision. Recommended.",
         "Predicts up to 5 words at a time · Tab takes a word, → takes the whole phrase."},
        {"manual, nothing loaded", false, std::nullopt, ModelChoice::varo, "Veln Varo · Sharper",
         "Built on Qwen3-VL-4B (Apache-2.0). Sharper; needs more RAM.",
         "Predicts up to 10 words at a time · Tab takes a word, → takes the whole phrase."},
    };
    auto w = openModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().autoModelByRAM = c.autoByRAM;
        settings().model = c.picked;
        status().activeModel = c.active;
        settle(*w);
        const auto picker = at(*w, "picker");
        EXPECT_EQ(picker.text(), c.shown);
        EXPECT_EQ(picker.enabled(), !c.autoByRAM) << "disabled while the memory chooses";
        EXPECT_EQ(at(*w, "description").text(), c.description);
        EXPECT_EQ(at(*w, "length").text(), c.length);
        EXPECT_EQ(has(*w, "freeMemory"), c.autoByRAM) << "the free memory is told only in automatic mode";
        EXPECT_EQ(at(*w, "auto").prop("isOn"), c.autoByRAM ? "true" : "false");
        EXPECT_EQ(ModelsPane::activeOrPicked(c.autoByRAM, c.active, c.picked), modelChoiceFromString(picker.prop("selection")));
    }
}

TEST_F(ModelsPaneTest, TheCardsLinesCarryTheirTextsAndStyles)
{
    auto w = openModels();
    const auto picker = at(*w, "picker");
    EXPECT_EQ(picker.prop("label"), "Model");
    EXPECT_EQ(picker.prop("labelHidden"), "true");
    for (const char* tier : {"zuvo", "varo", "drume"})
        EXPECT_TRUE(w->exists(byId(picker.id() + "/" + tier))) << tier;
    EXPECT_EQ(w->find(byId(picker.id() + "/zuvo")).text(), "Veln Zuvo · Balanced");
    EXPECT_EQ(w->find(byId(picker.id() + "/varo")).text(), "Veln Varo · Sharper");
    EXPECT_EQ(w->find(byId(picker.id() + "/drume")).text(), "Veln Drume · Most capable");

    const auto toggle = at(*w, "auto");
    EXPECT_EQ(toggle.text(), "Auto-select by available memory");
    EXPECT_EQ(toggle.prop("style"), "switch");
    EXPECT_EQ(toggle.prop("font"), "caption");
    for (const char* line : {"freeMemory", "description", "length"}) {
        EXPECT_EQ(at(*w, line).prop("font"), "caption2") << line;
        EXPECT_EQ(at(*w, line).prop("color"), "secondary") << line;
    }
    const auto custom = at(*w, "custom");
    EXPECT_EQ(custom.text(), "Custom models — coming soon");
    EXPECT_EQ(custom.prop("font"), "caption2");
    EXPECT_EQ(custom.prop("color"), "tertiary");
    const auto row = at(*w, "model/vstack#0/status");
    EXPECT_EQ(row.prop("font"), "caption");
    EXPECT_EQ(row.prop("color"), "secondary");
    EXPECT_EQ(row.prop("spacing"), "6");
    EXPECT_EQ(at(*w, "model/vstack#0").prop("spacing"), "8");
}

TEST_F(ModelsPaneTest, TheFreeMemoryDropsItsFraction)
{
    struct Case {
        std::optional<double> availableGB;
        double physicalGB;
        const char* shown;
    };
    const Case cases[] = {
        {7.9, 16, "7"},
        {0.4, 16, "0"},
        {8.0, 16, "8"},
        {15.999, 16, "15"},
        {std::nullopt, 17, "8"},  // unreadable: half the physical memory, 8.5
    };
    auto w = openModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        freeMemory(c.availableGB ? std::optional(gigabytes(*c.availableGB)) : std::nullopt, gigabytes(c.physicalGB));
        // Read each time the card is built: the permission tick rebuilds it.
        w->advance(ControlPanelView::refreshInterval);
        EXPECT_EQ(at(*w, "freeMemory").text(), kFreeMemoryPrefix + c.shown + " GB free now.");
    }
    EXPECT_EQ(ModelsPane::freeMemoryLine(std::numeric_limits<double>::quiet_NaN()), kFreeMemoryPrefix + "0 GB free now.");
}

TEST_F(ModelsPaneTest, PickingATierAndTheAutomaticSwitchWriteTheSettings)
{
    settings().autoModelByRAM = true;
    settings().model = ModelChoice::zuvo;
    status().activeModel = ModelChoice::varo;
    auto w = openModels();
    EXPECT_THROW(at(*w, "picker").select("drume"), std::exception) << "the memory chooses";

    at(*w, "auto").toggle(false);
    EXPECT_FALSE(settings().autoModelByRAM.get()) << "written at once";
    EXPECT_EQ(platform->defaults->get("autoModelByRAM"), nlohmann::json(false));
    settle(*w);
    EXPECT_EQ(at(*w, "picker").text(), "Veln Zuvo · Balanced") << "the pick, while varo still runs";
    EXPECT_FALSE(has(*w, "freeMemory"));

    at(*w, "picker").select("drume");
    EXPECT_EQ(settings().model.get(), ModelChoice::drume);
    EXPECT_EQ(platform->defaults->get("model"), nlohmann::json("drume"));
    settle(*w);
    EXPECT_EQ(at(*w, "picker").text(), "Veln Drume · Most capable");
    EXPECT_EQ(at(*w, "length").text(), "Predicts up to 15 words at a time · Tab takes a word, → takes the whole phrase.");

    // Back to automatic: the running tier shows again, and the coordinator's switch is followed.
    at(*w, "auto").toggle(true);
    settle(*w);
    EXPECT_EQ(at(*w, "picker").text(), "Veln Varo · Sharper");
    status().activeModel = ModelChoice::zuvo;
    settle(*w);
    EXPECT_EQ(at(*w, "picker").text(), "Veln Zuvo · Balanced");
    EXPECT_EQ(settings().model.get(), ModelChoice::drume) << "following the running model writes nothing";
}

TEST_F(ModelsPaneTest, TheStatusLineShowsEachModelState)
{
    struct Case {
        const char* name;
        ModelState state;
        double progress;
        const char* text;
        const char* symbol;  // a label's symbol; empty for the rows with a progress indicator
        const char* color;
    };
    const Case cases[] = {
        {"idle", ModelState::idle(), 0, "Not loaded", "circle", ""},
        {"downloading an eighth", ModelState::downloading(), 0.125, "Downloading 13%", "", ""},
        {"downloading, nearly done", ModelState::downloading(), 0.995, "Downloading 100%", "", ""},
        {"downloading, just begun", ModelState::downloading(), 0, "Downloading 0%", "", ""},
        {"downloading, a third", ModelState::downloading(), 1.0 / 3, "Downloading 33%", "", ""},
        {"downloading, below a half percent", ModelState::downloading(), 0.004, "Downloading 0%", "", ""},
        {"downloading, half a percent", ModelState::downloading(), 0.005, "Downloading 1%", "", ""},
        {"loading", ModelState::loading(), 0.4, "Loading…", "", ""},
        {"ready", ModelState::ready(), 1, "Ready", "checkmark.circle.fill", "green"},
        {"error", ModelState::error("Model file is damaged"), 0, "Error: Model file is damaged", "xmark.octagon.fill", "red"},
        {"error without a message", ModelState::error(""), 0, "Error: ", "xmark.octagon.fill", "red"},
    };
    auto w = openModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status().downloadProgress = c.progress;
        status().modelState = c.state;
        settle(*w);
        const auto indicator = at(*w, "indicator");
        if (*c.symbol) {
            EXPECT_EQ(indicator.text(), c.text);
            EXPECT_EQ(indicator.prop("symbol"), c.symbol);
            EXPECT_EQ(indicator.prop("color"), c.color);
        } else {
            EXPECT_EQ(at(*w, "indicator/text").text(), c.text);
            EXPECT_EQ(indicator.prop("spacing"), "6");
        }
        const bool downloading = c.state.kind() == ModelState::Kind::downloading;
        EXPECT_EQ(has(*w, "indicator/bar"), downloading);
        EXPECT_EQ(has(*w, "indicator/spinner"), c.state.kind() == ModelState::Kind::loading);
        if (downloading) {
            const auto bar = at(*w, "indicator/bar");
            EXPECT_EQ(bar.prop("value"), formatNumber(c.progress)) << "the bar is the fraction itself";
            EXPECT_EQ(bar.prop("total"), "1");
            EXPECT_EQ(bar.prop("width"), "80");
            EXPECT_EQ(bar.prop("controlSize"), "small");
        }
    }
}

TEST_F(ModelsPaneTest, TheDownloadPercentRoundsHalvesAwayFromZero)
{
    struct Case {
        double fraction;
        std::int64_t percent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{0.125, 13}, {0.135, 14}, {0.995, 100}, {0, 0}, {1, 100}, {0.994, 99}, {0.5, 50},
                          {nan, 0},    {inf, 0},    {-inf, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ModelsPane::downloadPercent(c.fraction), c.percent) << c.fraction;
}

TEST_F(ModelsPaneTest, TheRatingBandsAndTheHeadlineFollowTheMedian)
{
    struct Case {
        double medianMs;
        const char* headline;
        const char* band;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0, "0 ms", "⚡️ Instant"},
        {249.9, "250 ms", "⚡️ Instant"},
        {250, "250 ms", "Very fast"},
        {499.9, "500 ms", "Very fast"},
        {500, "500 ms", "Fast"},
        {899.9, "900 ms", "Fast"},
        {900, "900 ms", "Smooth"},
        {999.6, "1000 ms", "Smooth"},
        {1000, "1.0 s", "Smooth"},
        {1499.9, "1.5 s", "Smooth"},
        {1500, "1.5 s", "Relaxed"},
        {12345, "12.3 s", "Relaxed"},
        {nan, "nan s", "Relaxed"},
    };
    status().modelState = ModelState::ready();
    auto w = openModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.medianMs);
        EXPECT_EQ(ModelsPane::rating(c.medianMs), c.band);
        status().lastBenchmark = result(c.medianMs);
        settle(*w);
        EXPECT_EQ(at(*w, "headline/median").text(), c.headline);
        EXPECT_EQ(at(*w, "headline/rating").text(), c.band);
    }
}

TEST_F(ModelsPaneTest, TheResultBlockShowsTheRunsDetails)
{
    status().modelState = ModelState::ready();
    status().lastBenchmark = result(420);
    auto w = openModels();
    const auto headline = at(*w, "headline");
    EXPECT_EQ(headline.prop("align"), "firstTextBaseline");
    EXPECT_EQ(headline.prop("spacing"), "8");
    EXPECT_EQ(headline.prop("font"), "callout");
    EXPECT_EQ(at(*w, "headline/label").text(), "Time to prediction");
    EXPECT_EQ(at(*w, "headline/label").prop("color"), "secondary");
    const auto median = at(*w, "headline/median");
    EXPECT_EQ(median.prop("font"), "title3");
    EXPECT_EQ(median.prop("weight"), "bold");
    EXPECT_EQ(median.prop("monospacedDigit"), "true");
    EXPECT_EQ(at(*w, "headline/rating").prop("color"), "secondary");

    struct Row {
        const char* id;
        const char* label;
        const char* value;
    };
    const Row rows[] = {
        {"model", "Model", "Veln Zuvo · Balanced"},
        {"engine", "Engine", "llama.cpp (Metal)"},
        {"fastest", "Fastest", "180 ms"},
        {"slowest", "Slowest", "1.2 s"},
        {"samples", "Samples", "12"},
    };
    const auto details = at(*w, "details");
    EXPECT_EQ(details.prop("spacing"), "4");
    EXPECT_EQ(details.prop("font"), "caption");
    EXPECT_EQ(childSlots(*w, details.id()), (std::vector<std::string>{"model", "engine", "fastest", "slowest", "samples"}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string base = "details/" + std::string(row.id);
        EXPECT_EQ(at(*w, base + "/label").text(), row.label);
        EXPECT_EQ(at(*w, base + "/label").prop("color"), "secondary");
        EXPECT_EQ(at(*w, base + "/value").text(), row.value);
        EXPECT_EQ(at(*w, base + "/value").prop("monospacedDigit"), "true");
    }
    EXPECT_FALSE(w->exists(byText("440 ms"))) << "the average is not shown";
}

TEST_F(ModelsPaneTest, TheRunButtonIsEnabledOnlyForAReadyModelWithNoRunGoing)
{
    struct Case {
        const char* name;
        ModelState state;
        bool running;
        bool enabled;
    };
    const Case cases[] = {
        {"idle", ModelState::idle(), false, false},
        {"downloading", ModelState::downloading(), false, false},
        {"loading", ModelState::loading(), false, false},
        {"error", ModelState::error("no model"), false, false},
        {"ready", ModelState::ready(), false, true},
        {"ready, running", ModelState::ready(), true, false},
        {"loading, running", ModelState::loading(), true, false},
    };
    // An earlier run's result stays whatever the state.
    status().lastBenchmark = result(640);
    auto w = openModels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status().modelState = c.state;
        status().benchmarkRunning = c.running;
        settle(*w);
        EXPECT_EQ(at(*w, "runRow/run").enabled(), c.enabled);
        EXPECT_EQ(at(*w, "runRow/run").prop("style"), "borderedProminent");
        EXPECT_EQ(has(*w, "runRow/running"), c.running);
        EXPECT_EQ(has(*w, "runRow/spinner"), c.running);
        EXPECT_EQ(at(*w, "headline/median").text(), "640 ms");
    }
}

TEST_F(ModelsPaneTest, WithNoRunYetTheCardHoldsTheRunRowAndTheFootnote)
{
    status().modelState = ModelState::ready();
    auto w = openModels();
    const std::string footnoteId = idOf(*w, "footnote");
    EXPECT_EQ(childSlots(*w, footnoteId.substr(0, footnoteId.rfind('/'))), (std::vector<std::string>{"runRow", "footnote"}));
    EXPECT_FALSE(has(*w, "headline"));
    EXPECT_FALSE(has(*w, "details"));
    const auto footnote = at(*w, "footnote");
    EXPECT_EQ(footnote.text(),
              "Time to prediction is how long until ghost text appears, over a fixed prompt set. Warm-up runs are excluded.");
    EXPECT_EQ(footnote.prop("font"), "caption2");
    EXPECT_EQ(footnote.prop("color"), "secondary");
    EXPECT_EQ(at(*w, "runRow/run").text(), "Run benchmark");
}

TEST_F(ModelsPaneTest, ARunShowsItsProgressKeepsTheEarlierResultAndEndsWithTheNewOne)
{
    status().modelState = ModelState::ready();
    status().lastBenchmark = result(1200);
    installBenchmark(result(230));
    auto w = openModels();

    at(*w, "runRow/run").click();
    EXPECT_EQ(benchmarkCalls, 1);
    EXPECT_TRUE(status().benchmarkRunning.get());
    settle(*w);
    EXPECT_FALSE(at(*w, "runRow/run").enabled()) << "a second press is impossible";
    EXPECT_EQ(at(*w, "runRow/running").text(), "Running…");
    EXPECT_EQ(at(*w, "runRow/running").prop("font"), "caption");
    EXPECT_EQ(at(*w, "runRow/spinner").prop("controlSize"), "small");
    EXPECT_EQ(at(*w, "headline/median").text(), "1.2 s") << "the earlier result stays during the run";
    EXPECT_EQ(at(*w, "headline/rating").text(), "Smooth");

    w->advance(Millis(3999));
    EXPECT_TRUE(has(*w, "runRow/running"));
    w->advance(Millis(1));
    EXPECT_FALSE(has(*w, "runRow/running"));
    EXPECT_TRUE(at(*w, "runRow/run").enabled());
    EXPECT_EQ(at(*w, "headline/median").text(), "230 ms");
    EXPECT_EQ(at(*w, "headline/rating").text(), "⚡️ Instant");

    // A run that produces nothing takes the result away, with no message.
    installBenchmark(std::nullopt, Millis(500));
    at(*w, "runRow/run").click();
    w->advance(Millis(500));
    EXPECT_FALSE(has(*w, "headline"));
    EXPECT_FALSE(has(*w, "details"));
    EXPECT_TRUE(has(*w, "footnote"));
    EXPECT_EQ(benchmarkCalls, 2);
}

TEST_F(ModelsPaneTest, WithoutTheCoordinatorsActionThePressDoesNothing)
{
    status().modelState = ModelState::ready();
    status().runBenchmark = nullptr;
    auto w = openModels();
    at(*w, "runRow/run").click();
    settle(*w);
    EXPECT_FALSE(status().benchmarkRunning.get());
    EXPECT_FALSE(has(*w, "runRow/running"));
    EXPECT_FALSE(has(*w, "headline"));
}

TEST_F(ModelsPaneTest, AClosedPanelIgnoresALateResult)
{
    status().modelState = ModelState::ready();
    installBenchmark(result(300));
    auto w = openModels();
    at(*w, "runRow/run").click();
    w.reset();
    t.loop.advance(Millis(4000));
    EXPECT_EQ(status().lastBenchmark.get(), result(300)) << "the result lives in the status, not the window";

    auto again = openModels();
    EXPECT_EQ(at(*again, "headline/median").text(), "300 ms");
}

} // namespace
} // namespace veln::ui
