// The real X11 desktop in the headless session the tests use: what one reading of the focused
// text, its caret and the caret's bounds costs over the accessibility bus, what asking for the
// frontmost application costs, how long a key typed with XTest takes to reach the tap, and how
// long Tab takes to reach the editor when the tap does not hold it (no ghost) and when it holds
// it, answers "pass" and the key is replayed. Each reports its median and 99th percentile.
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11Workspace.h"

#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include "Percentiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace veln::x11 {
namespace {

using Clock = std::chrono::steady_clock;

test::HeadlessDesktop* sessionOrSkip(benchmark::State& state)
{
    auto* session = test::HeadlessDesktop::shared();
    if (!session)
        state.SkipWithError(test::HeadlessDesktop::failure().c_str());
    return session;
}

void BM_FocusedTextCaretAndBounds(benchmark::State& state)
{
    auto* session = sessionOrSkip(state);
    if (!session)
        return;
    test::TestLoop loop;
    auto ax = AtspiAccessibility::connect();
    if (!ax || session->editor("focus text") != "ok" || session->editor("set The quick brown fox jumps over") != "ok") {
        state.SkipWithError("the editor cannot be prepared");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = Clock::now();
        AXElement e = ax->copyAttribute(ax->systemWide(), "AXFocusedUIElement").value.asElement();
        auto text = ax->copyAttribute(e, "AXValue").value.asString();
        auto range = ax->copyAttribute(e, "AXSelectedTextRange").value.asRange();
        auto bounds = ax->copyParameterizedAttribute(e, "AXBoundsForRange", AXValue(AXRange{range ? range->location - 1 : 0, 1}));
        benchmark::DoNotOptimize(bounds);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!text || !range) {
            state.SkipWithError("the focused text could not be read");
            break;
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_FocusedTextCaretAndBounds)->Iterations(200)->Unit(benchmark::kMillisecond);

// The frontmost application is asked at every reading of the focused field.
void BM_FrontmostApplication(benchmark::State& state)
{
    auto* session = sessionOrSkip(state);
    if (!session)
        return;
    test::TestLoop loop;
    auto ax = AtspiAccessibility::connect();
    auto workspace = ax ? X11Workspace::open(ax, nullptr) : nullptr;
    if (!workspace || session->editor("focus text") != "ok") {
        state.SkipWithError("the workspace cannot be opened");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = Clock::now();
        auto front = workspace->frontmostApplication();
        benchmark::DoNotOptimize(front);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!front || front->pid != session->editorPid()) {
            state.SkipWithError("the editor is not in front");
            break;
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_FrontmostApplication)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TypedKeyReachesTheTap(benchmark::State& state)
{
    auto* session = sessionOrSkip(state);
    if (!session)
        return;
    auto events = X11EventSystem::open();
    if (!events || session->editor("focus text") != "ok" || session->editor("set ") != "ok") {
        state.SkipWithError("the event system cannot be opened");
        return;
    }
    std::mutex mutex;
    std::condition_variable heard;
    int downs = 0;
    auto tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::listenOnly,
                                 eventMaskBit(EventType::keyDown), [&](const KeyEvent& key) -> std::optional<KeyEvent> {
                                     std::lock_guard lock(mutex);
                                     ++downs;
                                     heard.notify_all();
                                     return key;
                                 });
    std::thread thread([&] { tap->run(); });
    auto down = events->createKeyboardEvent(EventSourceState::privateState, KeyCode::a, true);
    auto up = events->createKeyboardEvent(EventSourceState::privateState, KeyCode::a, false);
    std::vector<double> samples;
    for (auto _ : state) {
        int before = 0;
        {
            std::lock_guard lock(mutex);
            before = downs;
        }
        const auto started = Clock::now();
        events->post(TapLocation::session, *down);
        std::unique_lock lock(mutex);
        const bool arrived = heard.wait_for(lock, std::chrono::seconds(2), [&] { return downs > before; });
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        lock.unlock();
        events->post(TapLocation::session, *up);
        if (!arrived) {
            state.SkipWithError("a key did not reach the tap");
            break;
        }
    }
    tap->invalidate();
    thread.join();
    reportPercentiles(state, samples);
}
BENCHMARK(BM_TypedKeyReachesTheTap)->Iterations(200)->Unit(benchmark::kMillisecond);

// Arg 0: no ghost, Tab is not held; 1: a ghost shows, Tab is held, passed by the tap and replayed.
void BM_TabReachesTheEditor(benchmark::State& state)
{
    auto* session = sessionOrSkip(state);
    if (!session)
        return;
    auto events = X11EventSystem::open();
    if (!events || session->editor("focus text") != "ok" || session->editor("set ") != "ok" || !session->editor("keys")) {
        state.SkipWithError("the event system cannot be opened");
        return;
    }
    auto tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                 eventMaskBit(EventType::keyDown),
                                 [](const KeyEvent& key) -> std::optional<KeyEvent> { return key; });
    std::thread thread([&] { tap->run(); });
    const bool held = state.range(0) == 1;
    if (held)
        events->overlayVisibilityChanged(true);
    if (!events->waitUntilHeld(std::chrono::seconds(5)))
        state.SkipWithError("the tap did not start");
    auto down = events->createKeyboardEvent(EventSourceState::privateState, KeyCode::tab, true);
    auto up = events->createKeyboardEvent(EventSourceState::privateState, KeyCode::tab, false);
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = Clock::now();
        events->post(TapLocation::session, *down);
        events->post(TapLocation::session, *up);
        bool arrived = false;
        while (!arrived && Clock::now() - started < std::chrono::seconds(2))
            arrived = session->editor("keys").value_or("").find("Tab") != std::string::npos;
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        if (!arrived) {
            state.SkipWithError("Tab did not reach the editor");
            break;
        }
    }
    if (held)
        events->overlayVisibilityChanged(false);
    tap->invalidate();
    thread.join();
    session->editor("set ");
    reportPercentiles(state, samples);
}
BENCHMARK(BM_TabReachesTheEditor)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln::x11

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    veln::test::HeadlessDesktop::stopShared();
    return 0;
}
