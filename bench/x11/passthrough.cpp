// Keys the application does not hold on the real X11 desktop (a letter; Esc with no ghost on screen
// and toggle-back not armed): the time from a key typed with XTest to its press arriving at an
// application's window, with the whole application running (its key tap, focus tracking and
// overlay) and without it, in the tests' headless session. The difference is what the application
// adds to every ordinary key. Each reports its median and 99th percentile.
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"

#include "Percentiles.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

namespace veln {
namespace {

using Clock = std::chrono::steady_clock;

// An application window of this program with the keyboard focus, and the user's keyboard.
class KeyReceiver {
public:
    explicit KeyReceiver(const std::string& display)
    {
        m_app = XOpenDisplay(display.c_str());
        m_user = XOpenDisplay(display.c_str());
        if (!m_app || !m_user)
            return;
        m_window = XCreateSimpleWindow(m_app, DefaultRootWindow(m_app), 40, 40, 200, 100, 0, 0, 0xffffff);
        XSelectInput(m_app, m_window, KeyPressMask | ExposureMask);
        XMapRaised(m_app, m_window);
        XSync(m_app, False);
        XSetInputFocus(m_app, m_window, RevertToParent, CurrentTime);
        XSync(m_app, False);
    }
    ~KeyReceiver()
    {
        if (m_app) {
            XDestroyWindow(m_app, m_window);
            XCloseDisplay(m_app);
        }
        if (m_user)
            XCloseDisplay(m_user);
    }
    bool ready() const { return m_app && m_user; }

    // One press and release; the time until the press reaches the window (negative: it never did).
    double pressMs(KeySym keysym)
    {
        const ::KeyCode key = XKeysymToKeycode(m_user, keysym);
        const auto started = Clock::now();
        XTestFakeKeyEvent(m_user, key, True, CurrentTime);
        XTestFakeKeyEvent(m_user, key, False, CurrentTime);
        XFlush(m_user);
        const auto deadline = started + std::chrono::seconds(2);
        while (Clock::now() < deadline) {
            while (XPending(m_app) > 0) {
                XEvent event;
                XNextEvent(m_app, &event);
                if (event.type == KeyPress && event.xkey.keycode == key)
                    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
            pollfd p{ConnectionNumber(m_app), POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        return -1;
    }

private:
    Display* m_app = nullptr;
    Display* m_user = nullptr;
    ::Window m_window = 0;
};

std::map<std::string, std::vector<double>> g_samples;

// Arg 0: the key (0 a letter, 1 Esc); arg 1: the application runs (1) or not (0).
void BM_UnheldKeyReachesTheApplication(benchmark::State& state)
{
    const bool esc = state.range(0) == 1;
    const bool running = state.range(1) == 1;
    std::unique_ptr<test::DesktopApp> app;
    if (running) {
        std::string failure;
        app = test::DesktopApp::launch({.deterministicModel = false}, failure);
        if (!app) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    auto* session = test::HeadlessDesktop::shared();
    if (!session) {
        state.SkipWithError(test::HeadlessDesktop::failure().c_str());
        return;
    }
    KeyReceiver receiver(session->display());
    if (!receiver.ready()) {
        state.SkipWithError("cannot open the session's display");
        return;
    }
    // The application settles on the new window in front before the keys.
    if (app)
        app->runUntil([] { return false; }, std::chrono::milliseconds(300));
    std::vector<double> samples;
    for (auto _ : state) {
        const double ms = receiver.pressMs(esc ? XK_Escape : XK_a);
        if (ms < 0) {
            state.SkipWithError("a key did not reach the window");
            break;
        }
        samples.push_back(ms);
        // What the application does with the key (a reading after typing) happens between keys.
        if (app)
            app->runUntil([] { return false; }, std::chrono::milliseconds(15));
    }
    x11::reportPercentiles(state, samples);
    g_samples[std::string(esc ? "Esc" : "a") + (running ? " running" : " not running")] = samples;
}
BENCHMARK(BM_UnheldKeyReachesTheApplication)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace veln

int main(int argc, char** argv)
{
    using namespace veln;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::HeadlessDesktop::stopShared();
    for (const char* key : {"a", "Esc"}) {
        const auto& without = g_samples[std::string(key) + " not running"];
        const auto& with = g_samples[std::string(key) + " running"];
        if (without.empty() || with.empty())
            continue;
        const double p50 = x11::percentileOf(with, 0.5) - x11::percentileOf(without, 0.5);
        const double p99 = x11::percentileOf(with, 0.99) - x11::percentileOf(without, 0.99);
        std::printf("%s not held: added by the running application p50 %.3f ms, p99 %.3f ms "
                    "(with %.3f / %.3f ms, without %.3f / %.3f ms)\n",
                    key, p50, p99, x11::percentileOf(with, 0.5), x11::percentileOf(with, 0.99),
                    x11::percentileOf(without, 0.5), x11::percentileOf(without, 0.99));
    }
    return 0;
}
