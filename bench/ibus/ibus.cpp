// What the Veln engine adds to a key: the round trip of one key press from an application's input
// context through a private IBus daemon to the engine and back, with Veln's engine (the key decided
// by the input controller's table, which lets a letter pass) and with IBus's own keyboard engine.
// Each reports its median and 99th percentile.
#include "capture/InputController.h"
#include "ibus/IBusSession.h"
#include "ibus/InputContextClient.h"
#include "platform/Platform.h"
#include "platform/ibus/IBusAccessibility.h"
#include "platform/ibus/IBusEventSystem.h"
#include "platform/ibus/IBusInputMethod.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestLoop.h"
#include "x11/Percentiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace veln {
namespace {

using Clock = std::chrono::steady_clock;

test::IBusSession& session()
{
    static test::IBusSession shared(true);
    return shared;
}

void measure(benchmark::State& state, const char* engine, bool asksForText, test::TestLoop& loop)
{
    if (!session().setGlobalEngine(engine)) {
        state.SkipWithError("the engine cannot be chosen");
        return;
    }
    test::InputContextClient client(session().address(), IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE,
                                    asksForText);
    if (!client.failure().empty()) {
        state.SkipWithError(client.failure().c_str());
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = Clock::now();
        benchmark::DoNotOptimize(client.press(IBUS_KEY_a));
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        state.PauseTiming();
        loop.loop.runPending();
        state.ResumeTiming();
    }
    x11::reportPercentiles(state, samples);
}

void BM_KeyThroughVelnEngine(benchmark::State& state)
{
    test::TestLoop loop;
    auto platform = sim::SimPlatform::make();
    ScopedPlatform scoped(platform);
    const bool running = session().running();
    auto method = std::shared_ptr<ibus::IBusInputMethod>(ibus::IBusInputMethod::connect());
    if (!running || !method) {
        state.SkipWithError("no IBus daemon or the engine could not register");
        return;
    }
    platform->events = std::make_shared<ibus::IBusEventSystem>(platform->events, method);
    // As the running program wires it: each text a key leaves in the field is heard on main.
    platform->accessibility = ibus::makeIBusAccessibility(platform->accessibility, method, platform->workspace,
                                                          [] { return Rect(0, 0, 1920, 1080); });
    InputController controller;
    controller.onAction = [](InputAction) {};
    controller.start();
    while (!controller.tapCreated())
        std::this_thread::yield();
    measure(state, "veln", true, loop);
    platform->events.reset();
    platform->accessibility.reset();
}
BENCHMARK(BM_KeyThroughVelnEngine)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_KeyThroughIBusKeyboardEngine(benchmark::State& state)
{
    test::TestLoop loop;
    measure(state, "xkb:us::eng", false, loop);
}
BENCHMARK(BM_KeyThroughIBusKeyboardEngine)->Iterations(500)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln

BENCHMARK_MAIN();
