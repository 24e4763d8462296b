#include "base/MainLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace veln {

struct Timer::State {
    // Guards `task`: cancel() may come from any thread and drops the task at once.
    std::mutex mutex;
    MainLoop::Task task;
    Millis interval{0};
    TimerRepeat repeat = TimerRepeat::once;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> fired{false};
};

// Everything posts reach. Shared with every Poster, so a post racing the loop's destruction finds
// a closed queue instead of freed memory.
struct MainLoop::Queue {
    struct Key {
        SteadyTime due;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };

    explicit Queue(std::shared_ptr<Clock> c) : clock(std::move(c)), owner(std::this_thread::get_id()) {}

    // False (and the state is dropped by the caller) once the loop is gone.
    bool schedule(std::shared_ptr<Timer::State> state, SteadyTime due)
    {
        {
            std::lock_guard lock(mutex);
            if (closed)
                return false;
            entries.emplace(Key{due, nextSeq++}, std::move(state));
        }
        wake.notify_all();
        return true;
    }

    std::shared_ptr<Clock> clock;
    std::mutex mutex;
    std::condition_variable wake;
    std::map<Key, std::shared_ptr<Timer::State>> entries;
    std::uint64_t nextSeq = 0;
    std::thread::id owner;
    bool quitRequested = false;
    int exitCode = 0;
    bool closed = false;
};

namespace {
std::atomic<MainLoop*> g_main{nullptr};

std::shared_ptr<Timer::State> makeState(MainLoop::Task task, Millis interval, TimerRepeat repeat)
{
    auto state = std::make_shared<Timer::State>();
    state->task = std::move(task);
    state->interval = interval;
    state->repeat = repeat;
    return state;
}

// Drops the task outside the state's lock: its destructor may post or cancel other timers.
void dropTask(Timer::State& state)
{
    MainLoop::Task dead;
    std::lock_guard lock(state.mutex);
    state.cancelled = true;
    dead = std::move(state.task);
}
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
    if (auto state = std::exchange(m_state, nullptr)) {
        MainLoop::Task dead;
        {
            std::lock_guard lock(state->mutex);
            state->cancelled = true;
            dead = std::move(state->task);
        }
    }
}

bool Timer::isActive() const
{
    return m_state && !m_state->cancelled && !m_state->fired;
}

bool MainLoop::Poster::post(Task task) const
{
    if (!m_queue)
        return false;
    return m_queue->schedule(makeState(std::move(task), Millis(0), TimerRepeat::once), m_queue->clock->now());
}

bool MainLoop::Poster::postAfter(Millis delay, Task task) const
{
    if (!m_queue)
        return false;
    return m_queue->schedule(makeState(std::move(task), delay, TimerRepeat::once), m_queue->clock->now() + delay);
}

MainLoop::MainLoop(std::shared_ptr<Clock> clock)
    : m_clock(clock)
    , m_queue(std::make_shared<Queue>(std::move(clock)))
{
}

MainLoop::~MainLoop()
{
    MainLoop* self = this;
    g_main.compare_exchange_strong(self, nullptr);
    decltype(m_queue->entries) pending;
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
        pending.swap(m_queue->entries);
    }
    // Destroyed outside the lock: a dying task may post (to this closed loop, which drops it).
    for (auto& [key, state] : pending)
        dropTask(*state);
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

MainLoop::Poster MainLoop::installedPoster()
{
    MainLoop* loop = installed();
    return loop ? loop->poster() : Poster();
}

bool MainLoop::isMainThread() const
{
    std::lock_guard lock(m_queue->mutex);
    return std::this_thread::get_id() == m_queue->owner;
}

bool onMainThreadOrNoLoop()
{
    MainLoop* loop = MainLoop::installed();
    return !loop || loop->isMainThread();
}

void MainLoop::post(Task task)
{
    poster().post(std::move(task));
}

void MainLoop::postAfter(Millis delay, Task task)
{
    poster().postAfter(delay, std::move(task));
}

Timer MainLoop::startTimer(Millis delay, Task task, TimerRepeat repeat)
{
    auto state = makeState(std::move(task), delay, repeat);
    m_queue->schedule(state, m_clock->now() + delay);
    return Timer(state);
}

bool MainLoop::runOne(SteadyTime now)
{
    std::shared_ptr<Timer::State> state;
    SteadyTime due;
    {
        std::lock_guard lock(m_queue->mutex);
        auto it = m_queue->entries.begin();
        if (it == m_queue->entries.end() || it->first.due > now)
            return false;
        due = it->first.due;
        state = std::move(it->second);
        m_queue->entries.erase(it);
    }
    Task task;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled)
            return true;
        // Moved out, not copied: the task may cancel its own timer, which then cannot destroy the
        // function while it runs.
        task = std::move(state->task);
    }
    if (state->repeat == TimerRepeat::once) {
        state->fired = true;
        task();
        return true;
    }
    task();
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled)
            return true; // `task` dies here, after its own run
        state->task = std::move(task);
    }
    // A repeating timer keeps its cadence from the due time, never faster than its interval.
    const auto interval = state->interval.count() > 0 ? state->interval : Millis(1);
    m_queue->schedule(std::move(state), due + interval);
    return true;
}

std::optional<SteadyTime> MainLoop::nextDue() const
{
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->entries.empty())
        return std::nullopt;
    return m_queue->entries.begin()->first.due;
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
            std::lock_guard lock(m_queue->mutex);
            auto it = m_queue->entries.begin();
            if (it == m_queue->entries.end() || it->first.due > target)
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
    // The condition may hang on another thread's state that posts nothing to main, so it is also
    // looked at every few milliseconds, not only when work arrives.
    constexpr auto pollInterval = std::chrono::milliseconds(2);
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    for (;;) {
        runPending();
        if (done())
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::unique_lock lock(m_queue->mutex);
        auto ready = [&] {
            return !m_queue->entries.empty() && m_queue->entries.begin()->first.due <= m_clock->now();
        };
        // A timer due before the next look wakes the loop when it is due, not at the look.
        auto wakeAt = std::min(deadline, now + pollInterval);
        if (!m_queue->entries.empty()) {
            const auto untilDue = m_queue->entries.begin()->first.due - m_clock->now();
            wakeAt = std::min(wakeAt, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::max(untilDue, decltype(untilDue)::zero())));
        }
        m_queue->wake.wait_until(lock, wakeAt, ready);
    }
}

int MainLoop::run()
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->owner = std::this_thread::get_id();
        m_queue->quitRequested = false;
    }
    for (;;) {
        runPending();
        std::unique_lock lock(m_queue->mutex);
        if (m_queue->quitRequested)
            return m_queue->exitCode;
        if (m_queue->entries.empty()) {
            m_queue->wake.wait(lock, [&] { return m_queue->quitRequested || !m_queue->entries.empty(); });
        } else {
            auto wait = m_queue->entries.begin()->first.due - m_clock->now();
            if (wait > SteadyTime::duration::zero())
                m_queue->wake.wait_for(lock, wait);
        }
    }
}

void MainLoop::quit(int code)
{
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->quitRequested = true;
        m_queue->exitCode = code;
    }
    m_queue->wake.notify_all();
}

} // namespace veln
