#include "base/MainLoop.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace veln {

struct Timer::State {
    MainLoop::Task task;
    Millis interval{0};
    TimerRepeat repeat = TimerRepeat::once;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fired{false};
};

namespace {
std::atomic<MainLoop*> g_main{nullptr};
} // namespace

Timer& Timer::operator=(Timer&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void Timer::cancel()
{
    if (m_state)
        m_state->cancelled = true;
    m_state.reset();
}

bool Timer::isActive() const
{
    return m_state && !m_state->cancelled && !m_state->fired;
}

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : m_clock(std::move(clock))
    , m_owner(std::this_thread::get_id())
{
}

MainLoop::~MainLoop()
{
    MainLoop* self = this;
    g_main.compare_exchange_strong(self, nullptr);
}

MainLoop& MainLoop::main()
{
    MainLoop* loop = g_main.load();
    if (!loop) {
        std::fputs("veln: no main loop installed\n", stderr);
        std::abort();
    }
    return *loop;
}

MainLoop* MainLoop::installed()
{
    return g_main.load();
}

void MainLoop::install(MainLoop* loop)
{
    g_main.store(loop);
}

bool MainLoop::isMainThread() const
{
    std::lock_guard lock(m_mutex);
    return std::this_thread::get_id() == m_owner;
}

std::shared_ptr<Timer::State> MainLoop::makeState(Task task, Millis interval, TimerRepeat repeat)
{
    auto state = std::make_shared<Timer::State>();
    state->task = std::move(task);
    state->interval = interval;
    state->repeat = repeat;
    return state;
}

void MainLoop::schedule(std::shared_ptr<Timer::State> state, SteadyTime due)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace(Key{due, m_nextSeq++}, std::move(state));
    }
    m_wake.notify_all();
}

void MainLoop::post(Task task)
{
    schedule(makeState(std::move(task), Millis(0), TimerRepeat::once), m_clock->now());
}

void MainLoop::postAfter(Millis delay, Task task)
{
    schedule(makeState(std::move(task), delay, TimerRepeat::once), m_clock->now() + delay);
}

Timer MainLoop::startTimer(Millis delay, Task task, TimerRepeat repeat)
{
    auto state = makeState(std::move(task), delay, repeat);
    schedule(state, m_clock->now() + delay);
    return Timer(state);
}

bool MainLoop::runOne(SteadyTime now)
{
    std::shared_ptr<Timer::State> state;
    SteadyTime due;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_queue.begin();
        if (it == m_queue.end() || it->first.due > now)
            return false;
        due = it->first.due;
        state = std::move(it->second);
        m_queue.erase(it);
    }
    if (state->cancelled)
        return true;
    if (state->repeat == TimerRepeat::repeating) {
        // A repeating timer keeps its cadence from the due time, never faster than its interval.
        auto interval = state->interval.count() > 0 ? state->interval : Millis(1);
        schedule(state, due + interval);
    } else {
        state->fired = true;
    }
    // Copy: the task may cancel its own timer, which must not destroy the function mid-call.
    Task task = state->task;
    task();
    return true;
}

std::size_t MainLoop::runPending()
{
    std::size_t count = 0;
    while (runOne(m_clock->now()))
        ++count;
    return count;
}

void MainLoop::advance(Millis delta)
{
    auto* virtualClock = dynamic_cast<VirtualClock*>(m_clock.get());
    assert(virtualClock && "advance() needs a VirtualClock");
    if (!virtualClock)
        return;
    const SteadyTime target = m_clock->now() + delta;
    runPending();
    for (;;) {
        SteadyTime next;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_queue.begin();
            if (it == m_queue.end() || it->first.due > target)
                break;
            next = it->first.due;
        }
        if (next > m_clock->now())
            virtualClock->advance(next - m_clock->now());
        runPending();
    }
    if (target > m_clock->now())
        virtualClock->advance(target - m_clock->now());
    runPending();
}

bool MainLoop::runUntil(const std::function<bool()>& done, Millis realTimeout)
{
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        runPending();
        if (done())
            return true;
        std::unique_lock lock(m_mutex);
        auto ready = [&] {
            return !m_queue.empty() && m_queue.begin()->first.due <= m_clock->now();
        };
        if (!m_wake.wait_until(lock, deadline, ready))
            return false;
    }
}

int MainLoop::run()
{
    {
        std::lock_guard lock(m_mutex);
        m_owner = std::this_thread::get_id();
        m_quit = false;
    }
    for (;;) {
        runPending();
        std::unique_lock lock(m_mutex);
        if (m_quit)
            return m_exitCode;
        if (m_queue.empty()) {
            m_wake.wait(lock, [&] { return m_quit || !m_queue.empty(); });
        } else {
            auto wait = m_queue.begin()->first.due - m_clock->now();
            if (wait > SteadyTime::duration::zero())
                m_wake.wait_for(lock, wait);
        }
    }
}

void MainLoop::quit(int code)
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_exitCode = code;
    }
    m_wake.notify_all();
}

} // namespace veln
