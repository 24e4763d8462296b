#include "ui/panel/ModelsPane.h"

#include "state/BenchmarkResult.h"
#include "state/ModelAllocator.h"
#include "state/SettingsStore.h"
#include "ui/kit/Views.h"
#include "ui/panel/ControlPanelView.h"

#include <cmath>
#include <utility>

namespace veln::ui {

namespace {

using ModelsPaneStateKind = RuntimeStatus::ModelState::Kind;

std::string modelsPaneCount(std::int64_t value)
{
    return std::to_string(value);
}

// The picker speaks in the tiers' raw names; the store holds the tier.
Binding<std::string> modelTierSelection()
{
    return Binding<std::string>(
        [] {
            auto& settings = SettingsStore::shared();
            auto& status = RuntimeStatus::shared();
            return std::string(toString(
                ModelsPane::activeOrPicked(settings.autoModelByRAM.get(), status.activeModel.get(), settings.model.get())));
        },
        [](std::string raw) {
            if (const auto tier = modelChoiceFromString(raw))
                SettingsStore::shared().model = *tier;
        });
}

Element modelsSmallPrint(std::string text)
{
    return Text(std::move(text)).font(Font::caption2()).foreground(Color::secondary());
}

} // namespace

std::vector<Element> ModelsPane::content(ViewContext& ctx)
{
    auto& settings = SettingsStore::shared();
    auto& status = RuntimeStatus::shared();
    ctx.observe(settings.model);
    ctx.observe(settings.autoModelByRAM);
    ctx.observe(status.modelState);
    ctx.observe(status.activeModel);
    ctx.observe(status.downloadProgress);
    ctx.observe(status.benchmarkRunning);
    ctx.observe(status.lastBenchmark);

    std::vector<Element> column;
    column.push_back(ControlPanelView::card("Model", modelSection()).id("model"));
    column.push_back(ControlPanelView::card("Benchmark", benchmarkSection()).id("benchmark"));
    return column;
}

ModelChoice ModelsPane::activeOrPicked(bool autoByRAM, std::optional<ModelChoice> active, ModelChoice picked)
{
    return autoByRAM && active ? *active : picked;
}

std::string ModelsPane::tierDescription(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo: return "Built on Qwen3-VL-2B (Apache-2.0). Fast, unified text+vision. Recommended.";
    case ModelChoice::varo: return "Built on Qwen3-VL-4B (Apache-2.0). Sharper; needs more RAM.";
    case ModelChoice::drume: return "Built on Qwen3-VL-8B (Apache-2.0). Most capable; for 16 GB+ machines.";
    }
    return "";
}

std::string ModelsPane::freeMemoryLine(double availableGB)
{
    // The memory figure is never negative nor unbounded; a broken reading shows nothing free.
    const std::int64_t whole = std::isfinite(availableGB) && availableGB > 0
        ? static_cast<std::int64_t>(std::trunc(std::fmin(availableGB, 1e15)))
        : 0;
    return "Veln runs the largest model that fits your free memory and switches automatically as it changes — about "
        + modelsPaneCount(whole) + " GB free now.";
}

std::int64_t ModelsPane::wordsAtATime(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo: return 5;
    case ModelChoice::varo: return 10;
    case ModelChoice::drume: return 15;
    }
    return 5;
}

std::string ModelsPane::lengthLine(ModelChoice tier)
{
    return "Predicts up to " + modelsPaneCount(wordsAtATime(tier)) + " words at a time · Tab takes a word, → takes the whole phrase.";
}

std::int64_t ModelsPane::downloadPercent(double fraction)
{
    const double percent = fraction * 100;
    if (!std::isfinite(percent) || std::fabs(percent) > 1e15)
        return 0;
    // llround takes halves away from zero: 12.5 shows as 13, not as the even 12.
    return std::llround(percent);
}

std::string ModelsPane::rating(double medianMs)
{
    if (medianMs < 250)
        return "⚡️ Instant";
    if (medianMs < 500)
        return "Very fast";
    if (medianMs < 900)
        return "Fast";
    if (medianMs < 1500)
        return "Smooth";
    return "Relaxed";
}

Element ModelsPane::modelSection()
{
    auto& settings = SettingsStore::shared();
    auto& status = RuntimeStatus::shared();
    const bool autoByRAM = settings.autoModelByRAM.get();
    const ModelChoice shown = activeOrPicked(autoByRAM, status.activeModel.get(), settings.model.get());

    std::vector<PickerOption> tiers;
    for (ModelChoice tier : allModelChoices)
        tiers.push_back({std::string(toString(tier)), std::string(label(tier))});

    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  Picker("Model", modelTierSelection(), std::move(tiers)).labelsHidden().disabled(autoByRAM).id("picker"),
                  Toggle("Auto-select by available memory", bind<bool>(settings.autoModelByRAM))
                      .toggleStyle(ToggleStyle::switchStyle)
                      .font(Font::caption())
                      .id("auto"),
                  // Read on every build, so the figure follows the memory at each redraw.
                  If(autoByRAM, modelsSmallPrint(freeMemoryLine(ModelAllocator::availableGB())).id("freeMemory")),
                  modelsSmallPrint(tierDescription(shown)).id("description"),
                  modelsSmallPrint(lengthLine(shown)).id("length"),
                  Text("Custom models — coming soon").font(Font::caption2()).foreground(Color::tertiary()).id("custom"),
                  HStack({.alignment = Alignment::center, .spacing = 6},
                         modelStatusIndicator(status.modelState.get(), status.downloadProgress.get()).id("indicator"),
                         Spacer())
                      .font(Font::caption())
                      .foreground(Color::secondary())
                      .frame(FrameSpec{.maxWidth = infinity})
                      .id("status"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element ModelsPane::modelStatusIndicator(const RuntimeStatus::ModelState& state, double downloadProgress)
{
    switch (state.kind()) {
    case ModelsPaneStateKind::idle:
        return Label("Not loaded", "circle");
    case ModelsPaneStateKind::downloading:
        return HStack({.alignment = Alignment::center, .spacing = 6},
                      ProgressView(downloadProgress, 1.0).controlSize(ControlSize::small).frame(FrameSpec{.width = 80}).id("bar"),
                      Text("Downloading " + modelsPaneCount(downloadPercent(downloadProgress)) + "%").id("text"));
    case ModelsPaneStateKind::loading:
        return HStack({.alignment = Alignment::center, .spacing = 6},
                      ProgressView().controlSize(ControlSize::small).id("spinner"),
                      Text("Loading…").id("text"));
    case ModelsPaneStateKind::ready:
        return Label("Ready", "checkmark.circle.fill").foreground(Color::green());
    case ModelsPaneStateKind::error:
        return Label("Error: " + state.message(), "xmark.octagon.fill").foreground(Color::red());
    }
    return EmptyView();
}

Element ModelsPane::benchmarkSection()
{
    auto& status = RuntimeStatus::shared();
    const bool running = status.benchmarkRunning.get();
    const bool canRun = !running && status.modelState.get().kind() == ModelsPaneStateKind::ready;
    const std::optional<BenchmarkResult> result = status.lastBenchmark.get();

    Element runRow = HStack({.alignment = Alignment::center},
                            Button("Run benchmark",
                                   [] {
                                       // Empty until the coordinator installs it: the press does nothing.
                                       if (const auto run = RuntimeStatus::shared().runBenchmark)
                                           run();
                                   })
                                .buttonStyle(ButtonStyle::borderedProminent)
                                .disabled(!canRun)
                                .id("run"),
                            If(running,
                               Group({ProgressView().controlSize(ControlSize::small).id("spinner"),
                                      Text("Running…").font(Font::caption()).foreground(Color::secondary()).id("running")})),
                            Spacer())
                         .frame(FrameSpec{.maxWidth = infinity})
                         .id("runRow");

    Element resultBlock;
    if (result) {
        resultBlock = Group(
            {HStack({.alignment = Alignment::firstTextBaseline, .spacing = 8},
                    Text("Time to prediction").foreground(Color::secondary()).id("label"),
                    Spacer(),
                    Text(BenchmarkResult::friendly(result->medianMs)).font(Font::title3().bold()).monospacedDigit().id("median"),
                    Text(rating(result->medianMs)).foreground(Color::secondary()).id("rating"))
                 .font(Font::callout())
                 .frame(FrameSpec{.maxWidth = infinity})
                 .id("headline"),
             VStack({.alignment = Alignment::leading, .spacing = 4},
                    benchmarkRow("Model", result->modelName).id("model"),
                    benchmarkRow("Engine", result->engineLabel).id("engine"),
                    benchmarkRow("Fastest", BenchmarkResult::friendly(result->minMs)).id("fastest"),
                    benchmarkRow("Slowest", BenchmarkResult::friendly(result->maxMs)).id("slowest"),
                    benchmarkRow("Samples", modelsPaneCount(result->runs)).id("samples"))
                 .font(Font::caption())
                 .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading})
                 .id("details")});
    }

    return VStack({.alignment = Alignment::leading, .spacing = 8},
                  std::move(runRow),
                  If(result.has_value(), std::move(resultBlock)),
                  Text("Time to prediction is how long until ghost text appears, over a fixed prompt set. Warm-up runs are excluded.")
                      .font(Font::caption2())
                      .foreground(Color::secondary())
                      .id("footnote"))
        .frame(FrameSpec{.maxWidth = infinity, .alignment = Alignment::leading});
}

Element ModelsPane::benchmarkRow(const std::string& label, const std::string& value)
{
    return HStack({.alignment = Alignment::center},
                  Text(label).foreground(Color::secondary()).id("label"),
                  Spacer(),
                  Text(value).monospacedDigit().id("value"))
        .frame(FrameSpec{.maxWidth = infinity});
}

} // namespace veln::ui
