// The clipboard and typed text on the real X11 desktop, in the tests' headless session: reading
// what the editor copied, a 1 MB transfer from our clipboard to another program, and text beyond
// the keyboard map typed until the editor shows it. Each reports its median and 99th percentile.
#include "platform/Pasteboard.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11Pasteboard.h"

#include "x11/HeadlessDesktop.h"

#include "Percentiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace veln::x11 {
namespace {

using ClipboardClock = std::chrono::steady_clock;

double millisSince(ClipboardClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(ClipboardClock::now() - start).count();
}

void BM_ReadTheEditorsClipboard(benchmark::State& state)
{
    auto* session = test::HeadlessDesktop::shared();
    auto pasteboard = X11Pasteboard::open();
    if (!session || !pasteboard) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<double> samples;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool copied = session->editor("copy copied text " + std::to_string(++n)) == "ok";
        state.ResumeTiming();
        const auto started = ClipboardClock::now();
        // What the clipboard watcher asks on each change.
        pasteboard->changeCount();
        const auto types = pasteboard->types();
        const auto text = pasteboard->string(PasteboardType::string);
        samples.push_back(millisSince(started));
        if (!copied || !text || types.empty()) {
            state.SkipWithError("the editor's copy could not be read");
            break;
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_ReadTheEditorsClipboard)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_OneMegabyteToAnotherProgram(benchmark::State& state)
{
    auto* session = test::HeadlessDesktop::shared();
    auto writer = X11Pasteboard::open();
    auto reader = X11Pasteboard::open();
    if (!session || !writer || !reader) {
        state.SkipWithError("no session");
        return;
    }
    const std::string megabyte(1024 * 1024, 'x');
    std::vector<double> samples;
    for (auto _ : state) {
        writer->clearContents();
        writer->setString(megabyte, PasteboardType::string);
        const auto started = ClipboardClock::now();
        const auto read = reader->string(PasteboardType::string);
        samples.push_back(millisSince(started));
        if (!read || read->size() != megabyte.size()) {
            state.SkipWithError("the transfer did not arrive whole");
            break;
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_OneMegabyteToAnotherProgram)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_TextBeyondTheKeymapTyped(benchmark::State& state)
{
    auto* session = test::HeadlessDesktop::shared();
    auto events = X11EventSystem::open();
    if (!session || !events || session->editor("focus text") != "ok") {
        state.SkipWithError("no session");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        session->editor("set ");
        state.ResumeTiming();
        const auto started = ClipboardClock::now();
        auto down = events->createKeyboardEvent(EventSourceState::combinedSession, 0, true);
        down->unicode = u"d\u00e9j\u00e0 vu \U0001F600";
        events->post(TapLocation::hid, *down);
        std::string text;
        do {
            text = session->editor("text").value_or("");
        } while (text != "text d\u00e9j\u00e0 vu \U0001F600" && millisSince(started) < 2000);
        samples.push_back(millisSince(started));
        if (text != "text d\u00e9j\u00e0 vu \U0001F600") {
            state.SkipWithError("the text did not arrive");
            break;
        }
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_TextBeyondTheKeymapTyped)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln::x11
