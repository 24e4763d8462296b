// The shell's work on the main thread: a telemetry flush walks the whole history (at most 500
// records) and builds one batch; the category lookup runs once per event.
#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "app/Telemetry.h"
#include "base/Uuid.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestLoop.h"

#include <benchmark/benchmark.h>

namespace veln {
namespace {

// Takes requests and never answers them: the bench measures building a batch, not the network.
class DropHttpClient final : public HttpClient {
public:
    HttpTask send(HttpRequest, HttpCompletion) override { return {}; }
    HttpTask download(HttpRequest, DownloadOptions, HttpCompletion) override { return {}; }
};

std::vector<TelemetryRecord> makeHistory(std::size_t n)
{
    static const char* outcomes[] = {"accepted-word", "accepted-phrase", "dismissed", "ignored", "ignored", "ignored"};
    std::vector<TelemetryRecord> history;
    for (std::size_t i = 0; i < n; ++i)
        history.push_back({Uuid::make(), WallTime(std::chrono::seconds(1767603600 + i)), "com.apple.mail",
                           std::string(300, 'a'), std::string(120, 'b'), outcomes[i % 6], "llm"});
    return history;
}

void BM_TelemetryFlushOf500Records(benchmark::State& state)
{
    test::TestLoop t;
    ScopedPlatform p(sim::SimPlatform::make());
    Platform::current().http = std::make_shared<DropHttpClient>();
    SettingsStore::shared().shareTelemetry = true;
    const auto history = makeHistory(500);
    Telemetry::setRecordSource([&] { return history; });
    for (auto _ : state) {
        Telemetry::resetShared();
        Telemetry::shared().flush();
        benchmark::DoNotOptimize(Telemetry::shared().isSending());
    }
    Telemetry::resetShared();
    Telemetry::setRecordSource(nullptr);
    t.loop.runPending();
    SettingsStore::resetShared();
    DebugLog::resetShared();
}
BENCHMARK(BM_TelemetryFlushOf500Records)->Unit(benchmark::kMicrosecond);

void BM_TelemetryCategory(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Telemetry::category("com.example.SomeLongerBundleIdentifier.Notes"));
}
BENCHMARK(BM_TelemetryCategory);

} // namespace
} // namespace veln

BENCHMARK_MAIN();
