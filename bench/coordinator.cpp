// The road of one keystroke, timed on the simulated desktop: from a key posted to the event tap to
// the ghost on the overlay panel, with the instant layer only (10 KB before the caret, and 200 KB of
// text outside ASCII, where every copy of the text on the reading road shows) and with the
// deterministic test model on one thread, against the engine's own prediction of the same text
// from the same cached prompt.
// The pauses the design asks for (the 10 ms re-read after a key, the 45 ms before the model is
// asked) pass on the virtual clock and are not part of the figures.
//
// Everything runs on one core (the engine's worker inherits the pinning), so the road and the
// engine alone cannot land on cores of different speed. Last lines: road_overhead_ratio=<road
// median / engine median>, keystroke_paint_p99_us=<p99> and keystroke_paint_200k_p99_us=<p99>.
#include "PinnedCore.h"
#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/SharedInstance.h"
#include "base/Uuid.h"
#include "capture/InputController.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/PredictionLog.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "state/RuntimeStatus.h"
#include "support/TinyModels.h"


#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

using RealClock = std::chrono::steady_clock;

double microseconds(RealClock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// A launched coordinator on the simulated desktop, with a notes field holding `text`.
class Road {
public:
    Road(std::optional<std::string> model, const std::string& text)
        : m_root(std::filesystem::temp_directory_path() / ("veln-road-" + Uuid::make()))
    {
        std::map<std::string, std::string> env{{"HOME", m_root.string()},
                                               {"XDG_DATA_HOME", (m_root / "data").string()},
                                               {"XDG_STATE_HOME", (m_root / "state").string()}};
        if (model)
            env["TARNO_GGUF"] = *model;
        m_environment.emplace(std::move(env));
        MainLoop::install(&m_loop);
        auto platform = sim::SimPlatform::make();
        linux_platform::addFileFormats(*platform);
        auto& info = static_cast<sim::SimulatedSystemInfo&>(*platform->systemInfo);
        auto figures = info.figures();
        figures.performanceCoreCount = 1;
        info.setFigures(figures);
        Platform::install(platform);
        desktop = platform->desktop;
        const auto pid = desktop->launchApp("com.apple.Notes", "Notes");
        const auto window = desktop->addWindow(pid, "Note", Rect(100, 100, 800, 600));
        sim::FieldOptions options;
        options.multiline = true;
        field = desktop->addTextField(window, Rect(120, 140, 700, 400), text, options);
        desktop->activateApp(pid);
        desktop->focus(field);
        coordinator = std::make_unique<AppCoordinator>();
        coordinator->start();
        m_loop.runUntil([this] {
            const auto kind = RuntimeStatus::shared().modelState().kind();
            return coordinator->input().tapCreated()
                   && (kind == RuntimeStatus::ModelState::Kind::ready || kind == RuntimeStatus::ModelState::Kind::error);
        }, Millis(60000));
    }
    ~Road()
    {
        coordinator.reset();
        m_loop.runPending();
        SharedInstances::resetAll();
        Platform::install(nullptr);
        MainLoop::install(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // One key through the tap, the field read again: what the user sees right after typing.
    void key(std::string_view character)
    {
        const auto start = std::chrono::steady_clock::now();
        desktop->typeText(character);
        desktop->waitForEvents();
        const auto delivered = std::chrono::steady_clock::now();
        m_loop.advance(AppCoordinator::typingRereadDelay);
        deliveryUs.push_back(std::chrono::duration<double, std::micro>(delivered - start).count());
        readingUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - delivered).count());
    }
    std::vector<double> deliveryUs;
    std::vector<double> readingUs;
    // The pause after which the model is asked, then its answer on screen (or recorded unpainted).
    void modelAnswer()
    {
        // The log keeps only its newest records: a new one is known by its id.
        auto newestId = [] {
            const auto& records = PredictionLog::shared().records();
            return records.empty() ? std::string() : records.back().id;
        };
        const std::string before = newestId();
        m_loop.advance(AppCoordinator::debounceDelay);
        m_loop.runUntil([&] { return newestId() != before; }, Millis(60000));
    }

    MainLoop& loop() { return m_loop; }
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<sim::SimElement> field;
    std::unique_ptr<AppCoordinator> coordinator;

private:
    std::filesystem::path m_root;
    std::optional<Environment::Override> m_environment;
    MainLoop m_loop{std::make_shared<VirtualClock>()};
};

std::string tenKilobytes()
{
    std::string text;
    const std::string sentence = "We looked at the harbour plans again and agreed on the timing. ";
    while (text.size() < 10 * 1024)
        text += sentence;
    return text;
}

// A long document in several scripts: accents, Greek, Cyrillic and CJK, each scalar two to four bytes.
std::string twoHundredKilobytes()
{
    std::string text;
    const std::string sentence = "Wir prüften die Hafenpläne erneut — les délais sont réglés, "
                                 "τα σχέδια είναι έτοιμα, всё готово, 計画は順調です. ";
    while (text.size() < 200 * 1024)
        text += sentence;
    return text;
}

// Every sample of the runs, for the percentiles printed at the end.
struct Samples {
    std::vector<double> paintUs;
    std::vector<double> deliveryUs;
    std::vector<double> readingUs;
    int painted = 0;
    std::vector<double> paint200kUs;
    int painted200k = 0;
    std::vector<double> roadMs;
    // Of the road: the key through the tap and the field read after it, before the model is asked.
    std::vector<double> roadKeyMs;
    std::vector<double> engineMs;
};
Samples g_samples;

// Instant layer only: no model is found, so every paint comes from the instant candidate.
void BM_KeystrokeToInstantPaint(benchmark::State& state)
{
    Road road(std::nullopt, tenKilobytes());
    const std::string keys = "thanks for the notes on the harbour plans see you tomorrow ";
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string key(1, keys[next++ % keys.size()]);
        const auto start = RealClock::now();
        road.key(key);
        const double us = microseconds(RealClock::now() - start);
        state.SetIterationTime(us / 1e6);
        g_samples.paintUs.push_back(us);
        g_samples.painted += road.coordinator->overlay().currentSuggestion().empty() ? 0 : 1;
    }
    g_samples.deliveryUs = road.deliveryUs;
    g_samples.readingUs = road.readingUs;
    state.counters["painted"] = g_samples.painted;
}
BENCHMARK(BM_KeystrokeToInstantPaint)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same road with 200 KB before the caret.
void BM_KeystrokeToInstantPaint200K(benchmark::State& state)
{
    Road road(std::nullopt, twoHundredKilobytes());
    const std::string keys = "thanks for the notes on the harbour plans see you tomorrow ";
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string key(1, keys[next++ % keys.size()]);
        const auto start = RealClock::now();
        road.key(key);
        const double us = microseconds(RealClock::now() - start);
        state.SetIterationTime(us / 1e6);
        g_samples.paint200kUs.push_back(us);
        g_samples.painted200k += road.coordinator->overlay().currentSuggestion().empty() ? 0 : 1;
    }
    state.counters["painted"] = g_samples.painted200k;
}
BENCHMARK(BM_KeystrokeToInstantPaint200K)->Iterations(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The deterministic model on one thread: a one-letter word typed, from its letter's key to the
// model's ghost painted; then the same
// text straight to the engine, brief and all, for the engine's own time.
void BM_KeystrokeToModelGhost(benchmark::State& state)
{
    Road road(std::string(TinyModels::kDeterministicPath), "Dear Ann, thanks for the");
    if (RuntimeStatus::shared().modelState().kind() != RuntimeStatus::ModelState::Kind::ready)
        return state.SkipWithError("the deterministic model did not load");
    char letter = 'a';
    for (auto _ : state) {
        // What the engine holds before the word, so that its run alone below starts from the
        // same cache and decodes the same tokens as the road's request did.
        std::optional<std::vector<LlamaToken>> cachedBefore;
        road.coordinator->engine().cachedPromptTokens([&cachedBefore](auto tokens) {
            cachedBefore = tokens.ok() ? std::move(tokens).value() : std::vector<LlamaToken>{};
        });
        road.loop().runUntil([&] { return cachedBefore.has_value(); }, Millis(60000));

        // The space goes first, untimed: the figure is the road of the one key that asks the model.
        road.key(" ");
        const auto start = RealClock::now();
        road.key(std::string(1, letter));
        g_samples.roadKeyMs.push_back(microseconds(RealClock::now() - start) / 1000);
        road.modelAnswer();
        const double ms = microseconds(RealClock::now() - start) / 1000;
        state.SetIterationTime(ms / 1000);
        g_samples.roadMs.push_back(ms);

        const auto& record = PredictionLog::shared().records().back();
        const TypingContext context = *road.coordinator->latestContext();
        road.coordinator->engine().setContext(record.brief);
        road.coordinator->engine().setCachedTokens(std::move(*cachedBefore));
        bool finished = false;
        const auto engineStart = RealClock::now();
        auto stream = road.coordinator->engine().predictStream(context, [](const std::string&) {},
                                                               [&finished] { finished = true; });
        road.loop().runUntil([&] { return finished; }, Millis(60000));
        g_samples.engineMs.push_back(microseconds(RealClock::now() - engineStart) / 1000);
        letter = letter == 'z' ? 'a' : char(letter + 1);
    }
}
BENCHMARK(BM_KeystrokeToModelGhost)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln

int main(int argc, char** argv)
{
    using namespace veln;
    LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
    LlamaLog::install();
    LlamaCpp::initialiseBackend();
    bench::pinToOneCore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Samples& s = g_samples;
    if (!s.paintUs.empty()) {
        std::printf("keystroke to painted ghost, instant layer, 10 KB before the caret, %zu keys (%d painted): "
                    "p50 %.1f us, p99 %.1f us; of which the key through the tap p50 %.1f us, the reading and "
                    "paint p50 %.1f us\n",
                    s.paintUs.size(), s.painted, percentile(s.paintUs, 0.5), percentile(s.paintUs, 0.99),
                    percentile(s.deliveryUs, 0.5), percentile(s.readingUs, 0.5));
    }
    if (!s.paint200kUs.empty()) {
        std::printf("keystroke to painted ghost, instant layer, 200 KB outside ASCII before the caret, %zu keys "
                    "(%d painted): p50 %.1f us, p99 %.1f us\n",
                    s.paint200kUs.size(), s.painted200k, percentile(s.paint200kUs, 0.5),
                    percentile(s.paint200kUs, 0.99));
    }
    if (!s.roadMs.empty()) {
        std::printf("keystroke to model ghost, deterministic model, one thread, %zu keys: p50 %.3f ms, p99 %.3f ms; "
                    "of which the key through the tap and the reading after it p50 %.3f ms; engine alone p50 %.3f ms\n",
                    s.roadMs.size(), percentile(s.roadMs, 0.5), percentile(s.roadMs, 0.99),
                    percentile(s.roadKeyMs, 0.5), percentile(s.engineMs, 0.5));
        std::printf("road_overhead_ratio=%.3f\n", percentile(s.roadMs, 0.5) / percentile(s.engineMs, 0.5));
    }
    if (!s.paintUs.empty())
        std::printf("keystroke_paint_p99_us=%.1f\n", percentile(s.paintUs, 0.99));
    if (!s.paint200kUs.empty())
        std::printf("keystroke_paint_200k_p99_us=%.1f\n", percentile(s.paint200kUs, 0.99));
    return 0;
}
