// The road of one key on the real X11 desktop: the whole application over the GTK editor in the
// tests' headless session, a key typed with XTest, and the ghost painted on the overlay (the
// server has drawn and mapped it), with the instant layer only (no model is found; the personal
// n-gram model knows the phrase typed). The field is read when the editor tells of its changed
// text or caret, or at the latest 10 ms after the key. Keys that paint nothing (a finished word)
// are counted and left out of the figures.
#include "capture/FocusMonitor.h"
#include "coordinator/AppCoordinator.h"
#include "platform/Platform.h"
#include "prediction/NgramModel.h"
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"

#include "Percentiles.h"
#include "TimedPlatformCalls.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace veln {
namespace {

using x11::percentileOf;

using Clock = std::chrono::steady_clock;

struct RoadSamples {
    std::vector<double> paintMs;
    // The stages of the painted keys: the key reaching the tap, the tap to the end of the field's
    // reading (the pause included), that reading to the ghost painted.
    std::vector<double> tapMs;
    std::vector<double> readMs;
    std::vector<double> drawMs;
    // Of the last: the overlay panel's own present (drawing, mapping, the keys held).
    std::vector<double> presentMs;
    // The program's own share, without the pauses it waits through (the re-read's timer, the
    // application handling the key): the key reaching the tap, one reading of the field made
    // at once (the accessibility calls and their handling), and that reading to the ghost painted.
    std::vector<double> ownReadMs;
    std::vector<double> ownMs;
    // The calls to the accessibility bus and the workspace from the key to the ghost painted, and
    // the time they took.
    std::vector<double> platformCalls;
    std::vector<double> platformCallsMs;
    int keys = 0;
};
RoadSamples g_road;

void BM_TypedKeyToInstantGhostOnTheOverlay(benchmark::State& state)
{
    std::string failure;
    auto app = test::DesktopApp::launch({.deterministicModel = false}, failure);
    if (!app) {
        state.SkipWithError(failure.c_str());
        return;
    }
    // What the user has written before: every word of the phrase follows the one before it.
    const std::string phrase = "thanks for the notes on the harbour plans see you tomorrow ";
    for (int i = 0; i < 6; ++i)
        NgramModel::shared().learnAccepted(phrase, "");

    x11::TimedPlatformCalls calls(Platform::current());
    std::size_t next = 0;
    for (auto _ : state) {
        if (next % phrase.size() == 0 && app->session().editor("set ") != "ok") {
            state.SkipWithError("the editor does not answer");
            break;
        }
        const char key = phrase[next++ % phrase.size()];
        const int downs = app->tapKeyDowns();
        const int presents = app->overlay().presents;
        const auto started = Clock::now();
        calls.start();
        app->type(std::string(1, key));
        // The reading after this key has been handled: an instant candidate is painted within it.
        const bool read = app->runUntil(
            [&] { return app->tapKeyDowns() > downs && app->lastReading() > app->lastTapKeyDown(); },
            std::chrono::seconds(5));
        if (!read) {
            state.SkipWithError("the application did not read the field after a key");
            break;
        }
        ++g_road.keys;
        calls.stop();
        if (app->overlay().presents > presents && app->overlay().visible) {
            auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
            g_road.paintMs.push_back(ms(app->overlay().lastPresent - started));
            g_road.tapMs.push_back(ms(app->lastTapKeyDown() - started));
            g_road.readMs.push_back(ms(app->lastReading() - app->lastTapKeyDown()));
            g_road.drawMs.push_back(ms(app->overlay().lastPresent - app->lastReading()));
            g_road.presentMs.push_back(ms(app->overlay().lastPresentTook));
            g_road.platformCalls.push_back(calls.calls());
            g_road.platformCallsMs.push_back(calls.totalMs());
            // The same text read again at once: what one reading costs the program itself.
            const auto readStarted = Clock::now();
            app->coordinator().monitor().emitCurrent();
            const double ownRead = ms(Clock::now() - readStarted);
            g_road.ownReadMs.push_back(ownRead);
            g_road.ownMs.push_back(g_road.tapMs.back() + ownRead + std::max(0.0, g_road.drawMs.back()));
        }
    }
    state.counters["painted"] = static_cast<double>(g_road.paintMs.size());
}
BENCHMARK(BM_TypedKeyToInstantGhostOnTheOverlay)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln

int main(int argc, char** argv)
{
    using namespace veln;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::HeadlessDesktop::stopShared();
    const double pause = std::chrono::duration<double, std::milli>(AppCoordinator::typingRereadDelay).count();
    const auto& s = g_road;
    if (!s.paintMs.empty()) {
        std::printf("key typed with XTest to instant ghost painted on the overlay, %d keys (%zu painted): p50 %.2f ms, "
                    "p99 %.2f ms (the re-read after a key comes %.0f ms after it at the latest)\n",
                    s.keys, s.paintMs.size(), percentileOf(s.paintMs, 0.5), percentileOf(s.paintMs, 0.99), pause);
        std::printf("stages p50 / p99: key to tap %.2f / %.2f ms, tap to the end of the first reading after it %.2f / "
                    "%.2f ms, that end to painted %.2f / %.2f ms (negative: painted within it; the panel's present "
                    "%.2f / %.2f ms)\n",
                    percentileOf(s.tapMs, 0.5), percentileOf(s.tapMs, 0.99), percentileOf(s.readMs, 0.5),
                    percentileOf(s.readMs, 0.99), percentileOf(s.drawMs, 0.5), percentileOf(s.drawMs, 0.99),
                    percentileOf(s.presentMs, 0.5), percentileOf(s.presentMs, 0.99));
        std::printf("the program's own share (key to tap, one reading of the field, reading to painted) p50 %.2f ms, "
                    "p99 %.2f ms; one reading alone %.2f / %.2f ms\n",
                    percentileOf(s.ownMs, 0.5), percentileOf(s.ownMs, 0.99), percentileOf(s.ownReadMs, 0.5),
                    percentileOf(s.ownReadMs, 0.99));
        std::printf("calls to the accessibility bus and the workspace from a key to its ghost p50 / p99: %.0f / %.0f, "
                    "taking %.2f / %.2f ms\n",
                    percentileOf(s.platformCalls, 0.5), percentileOf(s.platformCalls, 0.99),
                    percentileOf(s.platformCallsMs, 0.5), percentileOf(s.platformCallsMs, 0.99));
        // The figures depend on what else the machine runs: its load is part of them.
        if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
            double oneMinute = 0;
            if (std::fscanf(load, "%lf", &oneMinute) == 1)
                std::printf("the machine's load average over the last minute: %.2f on %u cores\n", oneMinute,
                            std::thread::hardware_concurrency());
            std::fclose(load);
        }
        std::printf("x11_key_to_ghost_p99_ms=%.2f\n", percentileOf(s.paintMs, 0.99));
        std::printf("x11_own_share_p99_ms=%.2f\n", percentileOf(s.ownMs, 0.99));
    }
    return 0;
}
