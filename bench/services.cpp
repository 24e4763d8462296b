// Costs of the shared services on the keyboard and prediction paths: a diagnostic line (caller side
// and the main-loop append into a full log), the privacy filter over a screen's worth of text, app
// classification, the words-saved update after an acceptance with a full 420 days of counts, the
// load of every setting, and the launch-time load of stored files that hold nothing but deep nesting.
#include "base/AtomicFile.h"
#include "base/DebugLog.h"
#include "prediction/CorrectionLearner.h"
#include "prediction/NgramModel.h"
#include "state/SettingsStore.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "capture/ActivityContext.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/MemoryDefaultsStore.h"
#include "platform/sim/SimulatedLoginItems.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace veln;

struct Fixture {
    Fixture()
        : env(std::map<std::string, std::string>{})
    {
        MainLoop::install(&loop);
        Platform::install(sim::SimPlatform::make());
        resetTarnoDebugEnabled();
    }
    ~Fixture()
    {
        loop.runPending();
        DebugLog::resetShared();
        Platform::install(nullptr);
        MainLoop::install(nullptr);
    }
    MainLoop loop;
    Environment::Override env;
};

std::string screenText()
{
    std::string s;
    while (s.size() < 800)
        s += "Quarterly planning notes: ship the onboarding flow, review the draft with the team. ";
    return s;
}

void BM_LogLineCallerSide(benchmark::State& state)
{
    Fixture f;
    const std::string line = "prediction: 12 ms, 5 words, app=com.apple.mail";
    std::size_t sinceDrain = 0;
    for (auto _ : state) {
        logLine(line);
        if (++sinceDrain == 1000) {
            state.PauseTiming();
            f.loop.runPending();
            sinceDrain = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_LogLineCallerSide);

void BM_DebugLogAppendIntoFullLog(benchmark::State& state)
{
    Fixture f;
    for (int i = 0; i < 400; ++i)
        logLine("warm-up line " + std::to_string(i));
    f.loop.runPending();
    const std::string line = "prediction: 12 ms, 5 words, app=com.apple.mail";
    for (auto _ : state) {
        logLine(line);
        f.loop.runPending();
    }
}
BENCHMARK(BM_DebugLogAppendIntoFullLog);

void BM_IsSensitiveTextScreen800(benchmark::State& state)
{
    const std::string text = screenText();
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveContent::isSensitiveText(text));
}
BENCHMARK(BM_IsSensitiveTextScreen800);

void BM_IsSensitiveURL(benchmark::State& state)
{
    const std::string url = "https://news.example.org/2026/03/04/a-long-story-about-planning?ref=home";
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveContent::isSensitiveURL(url));
}
BENCHMARK(BM_IsSensitiveURL);

void BM_DescribeActivity(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ActivityContext::describe("org.example.notebook", std::string("Team Notebook")));
}
BENCHMARK(BM_DescribeActivity);

void BM_AddWordsSavedWith420Days(benchmark::State& state)
{
    Fixture f;
    auto defaults = std::make_shared<sim::MemoryDefaultsStore>();
    LocalCalendar calendar(2);
    nlohmann::json daily = nlohmann::json::object();
    const WallTime now = f.loop.clock().wallNow();
    for (int d = 0; d < 420; ++d)
        daily[calendar.dayKey(*calendar.addingDays(now, -d))] = 3;
    defaults->set("dailyWords", daily.dump());
    SettingsStore store(defaults, std::make_shared<sim::SimulatedLoginItems>(), calendar);
    for (auto _ : state)
        store.addWordsSaved(1);
}
BENCHMARK(BM_AddWordsSavedWith420Days);

// Launch-time load of a store whose every setting is stored, with a few days of counts.
void BM_LoadEverySetting(benchmark::State& state)
{
    Fixture f;
    auto defaults = std::make_shared<sim::MemoryDefaultsStore>();
    defaults->set("enabled", false);
    defaults->set("model", "drume");
    defaults->set("disabledApps", nlohmann::json::array({"com.example.Mail", "org.gnome.Terminal"}));
    defaults->set("userProfile", "I write release notes and emails.");
    defaults->set("useClipboardContext", true);
    defaults->set("useScreenContext", true);
    defaults->set("useActivityContext", false);
    defaults->set("updateChannel", "stable");
    defaults->set("shareTelemetry", true);
    defaults->set("autoModelByRAM", false);
    defaults->set("forcePredictKeyCode", 49);
    defaults->set("forcePredictModifiers", 0x140000);
    defaults->set("dailyWords", R"({"2026-03-02":12,"2026-03-04":5})");
    defaults->set("wordsSavedBase", 7);
    defaults->set("wordsSavedMigrated", true);
    for (auto _ : state) {
        SettingsStore store(defaults, std::make_shared<sim::SimulatedLoginItems>(), LocalCalendar(2));
        benchmark::DoNotOptimize(store.wordsSaved());
    }
}
BENCHMARK(BM_LoadEverySetting);

// The process's peak resident size so far, in MB.
double peakRssMB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Loads of stored files made of opening brackets only: refused at the reader's depth limit, they
// cost a scan of a few hundred bytes, not a parse of the whole file. The counter is how much the
// process's peak resident size grew during the run.
void BM_LoadNestedDailyWords4MB(benchmark::State& state)
{
    Fixture f;
    auto defaults = std::make_shared<sim::MemoryDefaultsStore>();
    defaults->set("dailyWords", std::string(4 << 20, '['));
    const double before = peakRssMB();
    for (auto _ : state) {
        SettingsStore store(defaults, std::make_shared<sim::SimulatedLoginItems>(), LocalCalendar(2));
        benchmark::DoNotOptimize(store.wordsSaved());
    }
    state.counters["peak_rss_growth_mb"] = peakRssMB() - before;
}
BENCHMARK(BM_LoadNestedDailyWords4MB)->Unit(benchmark::kMillisecond);

template <typename Store>
void loadNestedFile(benchmark::State& state, std::size_t bytes)
{
    Fixture f;
    const auto folder = std::filesystem::temp_directory_path() / ("veln-bench-nested-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "stored.json";
    const std::string nested(bytes, '[');
    const double before = peakRssMB();
    for (auto _ : state) {
        state.PauseTiming();
        (void)AtomicFile::atomicWrite(file, nested); // the load sets it aside
        state.ResumeTiming();
        Store store(file);
        benchmark::DoNotOptimize(&store);
    }
    state.counters["peak_rss_growth_mb"] = peakRssMB() - before;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_LoadNestedNgramFile33MB(benchmark::State& state)
{
    loadNestedFile<NgramModel>(state, 33'000'000);
}
BENCHMARK(BM_LoadNestedNgramFile33MB)->Unit(benchmark::kMillisecond);

void BM_LoadNestedCorrectionsFile4MB(benchmark::State& state)
{
    loadNestedFile<CorrectionLearner>(state, 4 << 20);
}
BENCHMARK(BM_LoadNestedCorrectionsFile4MB)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
