// Costs on the road of one keystroke against the simulated desktop: one key-down through the event
// tap's decision to the field, one focus reading of a long native field, and one walk of a window
// with 400 labels (the simulated accessibility calls cost next to nothing, so these are the
// system's own overheads).
#include "base/DebugLog.h"
#include "capture/AXScreenReader.h"
#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimEventSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace veln;

struct World {
    World()
        : clock(std::make_shared<VirtualClock>())
        , loop(clock)
    {
        MainLoop::install(&loop);
        Platform::install(sim::SimPlatform::make());
        desktop = sim::SimPlatform::current().desktop;
        pid = desktop->launchApp("com.example.Notes", "Notes");
        window = desktop->addWindow(pid, "Untitled", Rect(0, 0, 1000, 800));
        std::string text;
        while (text.size() < 8000)
            text += "The quick brown fox jumps over the lazy dog. ";
        field = desktop->addTextField(window, Rect(10, 10, 900, 600), text);
        desktop->select(field, AXRange{4000, 0});
        desktop->activateApp(pid);
        desktop->focus(field);
        loop.runPending();
    }
    ~World()
    {
        loop.runPending();
        DebugLog::resetShared();
        Platform::install(nullptr);
        MainLoop::install(nullptr);
    }

    std::shared_ptr<VirtualClock> clock;
    MainLoop loop;
    std::shared_ptr<sim::Desktop> desktop;
    std::int32_t pid = 0;
    std::shared_ptr<sim::SimElement> window;
    std::shared_ptr<sim::SimElement> field;
};

void BM_FocusReadingNative8k(benchmark::State& state)
{
    World world;
    auto monitor = FocusMonitor::create();
    std::size_t delivered = 0;
    monitor->onContext = [&](const TypingContext& c, const AXElement&) { delivered += c.rightText.size(); };
    for (auto _ : state)
        monitor->emitCurrent();
    benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_FocusReadingNative8k);

void BM_KeyDownThroughTheTap(benchmark::State& state)
{
    World world;
    InputController controller;
    std::size_t actions = 0;
    controller.onAction = [&](InputAction) { ++actions; };
    controller.start();
    while (!controller.tapCreated())
        std::this_thread::yield();
    world.desktop->setFieldText(world.field, "");
    for (auto _ : state) {
        world.desktop->pressKey(0);
        world.desktop->waitForEvents();
    }
    benchmark::DoNotOptimize(actions);
}
BENCHMARK(BM_KeyDownThroughTheTap)->UseRealTime();

void BM_VisibleText400Labels(benchmark::State& state)
{
    World world;
    for (int i = 0; i < 399; ++i) {
        auto label = world.desktop->addElement(world.window, "AXStaticText", Rect(10 + (i % 20) * 40, 10 + (i / 20) * 12, 30, 10));
        label->fixed["AXValue"] = AXValue("w" + std::to_string(i));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AXScreenReader::visibleText(world.pid));
}
BENCHMARK(BM_VisibleText400Labels);

} // namespace

BENCHMARK_MAIN();
