// Costs of the shared services on the keyboard and prediction paths: a diagnostic line (caller side
// and the main-loop append into a full log), the privacy filter over a screen's worth of text, app
// classification, and the words-saved update after an acceptance with a full 420 days of counts.
#include "base/DebugLog.h"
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

#include <map>
#include <string>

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

} // namespace

BENCHMARK_MAIN();
