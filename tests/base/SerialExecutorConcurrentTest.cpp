#include "base/Completion.h"
#include "base/SerialExecutor.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veln {
namespace {

using namespace std::chrono_literals;

// A one-shot signal between threads; waiting gives up after a bound so a broken test fails.
class Gate {
public:
    Gate() : m_future(m_promise.get_future().share()) {}
    void open()
    {
        std::call_once(m_once, [this] { m_promise.set_value(); });
    }
    bool wait() const { return m_future.wait_for(10s) == std::future_status::ready; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future;
    std::once_flag m_once;
};

TEST(SerialExecutorConcurrentTest, JobsRunOneAtATimeInSubmissionOrderOnTheNamedWorker)
{
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::mutex mutex;
    std::vector<std::pair<int, int>> ran;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> offWorker{false};
    std::string seenName;
    {
        SerialExecutor executor("app.tarno.engine.worker", SerialExecutor::OnDestroy::drain);
        executor.submit([&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            seenName = name;
        });
        std::vector<std::thread> submitters;
        for (int t = 0; t < threads; ++t) {
            submitters.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i) {
                    executor.submit([&, t, i] {
                        if (running.fetch_add(1) != 0)
                            overlapped = true;
                        if (!executor.isCurrent())
                            offWorker = true;
                        {
                            std::lock_guard lock(mutex);
                            ran.emplace_back(t, i);
                        }
                        running.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& s : submitters)
            s.join();
        EXPECT_FALSE(executor.isCurrent());
    }
    EXPECT_EQ(seenName, "app.tarno.engin");
    ASSERT_EQ(ran.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_FALSE(overlapped) << "two jobs ran at once";
    EXPECT_FALSE(offWorker) << "a job ran off the worker thread";
    std::map<int, int> next;
    for (const auto& [t, i] : ran) {
        EXPECT_EQ(i, next[t]) << "submitter " << t << " out of order";
        next[t] = i + 1;
    }
}

TEST(SerialExecutorConcurrentTest, DroppingOnDestructionFinishesTheRunningJobAndWithdrawsTheQueued)
{
    test::TestLoop t;
    Gate started;
    auto release = std::make_shared<Gate>();
    std::atomic<bool> firstFinished{false};
    std::atomic<int> queuedRan{0};
    std::vector<std::string> heard;
    auto record = [&](const std::string& label) {
        return [&heard, label](Result<int, CallError> outcome) {
            heard.push_back(label + ":" + (outcome.ok() ? std::to_string(outcome.value())
                                                        : std::string(toString(outcome.error()))));
        };
    };
    {
        SerialExecutor executor("drop-test", SerialExecutor::OnDestroy::drop);
        awaitedCall(executor, [&] {
            started.open();
            // Released only when the executor destroys the queued job below, i.e. while the
            // destructor runs; the reply it then tries to queue must be refused.
            EXPECT_TRUE(release->wait()) << "the queued job was never dropped";
            awaitedCall(executor, [&] { ++queuedRan; return 0; }, record("late"));
            firstFinished = true;
            return 1;
        }, record("first"));
        ASSERT_TRUE(started.wait()) << "the first job never started";
        awaitedCall(executor, [&] { ++queuedRan; return 2; }, record("second"));
        awaitedCall(executor, [&] { ++queuedRan; return 3; }, record("third"));
        // Last in the queue, so both calls above are withdrawn before the first job is released.
        // Its capture opens the gate when the job is destroyed, which tells when it was dropped.
        std::shared_ptr<void> guard(nullptr, [release](void*) { release->open(); });
        executor.submit([&, guard = std::move(guard)] { ++queuedRan; });
    }
    EXPECT_TRUE(firstFinished);
    EXPECT_EQ(queuedRan, 0);
    ASSERT_TRUE(t.loop.runUntil([&] { return heard.size() == 4; }, 10000ms)) << "replies missing";
    // The dropped jobs are withdrawn in submission order, during destruction; the late submission
    // is refused while the first job still runs; the first job's own answer comes last.
    EXPECT_EQ(heard, (std::vector<std::string>{"second:withdrawn", "third:withdrawn", "late:withdrawn", "first:1"}));
}

TEST(SerialExecutorConcurrentTest, DrainingOnDestructionRunsEveryQueuedJob)
{
    test::TestLoop t;
    Gate release;
    std::vector<int> heard;
    {
        SerialExecutor executor("drain-test", SerialExecutor::OnDestroy::drain);
        executor.submit([&] { EXPECT_TRUE(release.wait()); });
        for (int i = 0; i < 50; ++i)
            awaitedCall(executor, [i] { return i; },
                        [&](Result<int, CallError> outcome) { heard.push_back(outcome.valueOr(-1)); });
        release.open();
    }
    ASSERT_TRUE(t.loop.runUntil([&] { return heard.size() == 50; }, 10000ms));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(heard[static_cast<std::size_t>(i)], i);
}

TEST(SerialExecutorConcurrentTest, DropPendingWithdrawsOnlyWhatHasNotStarted)
{
    test::TestLoop t;
    Gate started;
    Gate release;
    std::vector<std::string> heard;
    auto record = [&](Result<int, CallError> outcome) {
        heard.push_back(outcome.ok() ? std::to_string(outcome.value()) : std::string(toString(outcome.error())));
    };
    SerialExecutor executor("drop-pending");
    awaitedCall(executor, [&] {
        started.open();
        EXPECT_TRUE(release.wait());
        return 1;
    }, record);
    ASSERT_TRUE(started.wait());
    awaitedCall(executor, [] { return 2; }, record);
    awaitedCall(executor, [] { return 3; }, record);
    EXPECT_EQ(executor.dropPending(), 2u);
    release.open();
    awaitedCall(executor, [] { return 4; }, record);
    ASSERT_TRUE(t.loop.runUntil([&] { return heard.size() == 4; }, 10000ms));
    EXPECT_EQ(heard, (std::vector<std::string>{"withdrawn", "withdrawn", "1", "4"}));
}

TEST(SerialExecutorConcurrentTest, BusyCountCountsExecutorsWithWorkNotJobs)
{
    Gate started;
    Gate release;
    SerialExecutor first("busy-first");
    SerialExecutor second("busy-second");
    const std::size_t before = SerialExecutor::busyCount();
    first.submit([&] {
        started.open();
        EXPECT_TRUE(release.wait());
    });
    first.submit([] {});
    ASSERT_TRUE(started.wait());
    // One executor running a job with another queued behind it, one idle.
    EXPECT_EQ(SerialExecutor::busyCount(), before + 1);
    EXPECT_FALSE(SerialExecutor::allIdle());
    release.open();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!first.isIdle() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(SerialExecutor::busyCount(), before);
}

TEST(SerialExecutorConcurrentTest, EveryAwaitedCallIsAnsweredExactlyOnceOnMain)
{
    test::TestLoop t;
    constexpr int threads = 4;
    constexpr int perThread = 250;
    constexpr int total = threads * perThread;
    std::vector<int> answers(total, 0);
    int withdrawn = 0;
    int offMain = 0;
    int delivered = 0;
    {
        SerialExecutor executor("exactly-once");
        std::vector<std::thread> callers;
        for (int c = 0; c < threads; ++c) {
            callers.emplace_back([&, c] {
                for (int i = 0; i < perThread; ++i) {
                    const int id = c * perThread + i;
                    awaitedCall(executor, [id] { return id; }, [&, id](Result<int, CallError> outcome) {
                        ++delivered;
                        if (!t.loop.isMainThread())
                            ++offMain;
                        ++answers[static_cast<std::size_t>(id)];
                        if (outcome.ok())
                            EXPECT_EQ(outcome.value(), id);
                        else
                            ++withdrawn;
                    });
                }
            });
        }
        for (auto& caller : callers)
            caller.join();
        // Destroyed with work probably still queued: those calls must hear "withdrawn", not nothing.
    }
    ASSERT_TRUE(t.loop.runUntil([&] { return delivered >= total; }, 10000ms))
        << "only " << delivered << " of " << total << " calls were answered";
    t.loop.runPending();
    EXPECT_EQ(delivered, total);
    EXPECT_EQ(offMain, 0);
    for (int id = 0; id < total; ++id)
        EXPECT_EQ(answers[static_cast<std::size_t>(id)], 1) << "call " << id;
    EXPECT_LE(withdrawn, total);
}

TEST(SerialExecutorConcurrentTest, CancellationIsVisibleToTheRunningJob)
{
    test::TestLoop t;
    Gate started;
    std::atomic<bool> sawCancel{false};
    std::optional<Result<int, CallError>> heard;
    CancellationToken token;
    SerialExecutor executor("cancel-test");
    awaitedCall(executor, token, [&, token] {
        started.open();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!token.isCancelled() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        sawCancel = token.isCancelled();
        return 7;
    }, [&](Result<int, CallError> outcome) { heard.emplace(std::move(outcome)); });
    ASSERT_TRUE(started.wait());
    token.cancel();
    ASSERT_TRUE(t.loop.runUntil([&] { return heard.has_value(); }, 10000ms));
    EXPECT_TRUE(sawCancel) << "the job never saw the cancellation";
    ASSERT_FALSE(heard->ok());
    EXPECT_EQ(heard->error(), CallError::cancelled);
}

TEST(SerialExecutorConcurrentTest, CallCancelledBeforeItStartsDoesNotRun)
{
    test::TestLoop t;
    Gate release;
    std::atomic<bool> ran{false};
    std::optional<Result<void, CallError>> heard;
    CancellationToken token;
    SerialExecutor executor("cancel-early");
    executor.submit([&] { EXPECT_TRUE(release.wait()); });
    awaitedCall(executor, token, [&] { ran = true; },
                [&](Result<void, CallError> outcome) { heard.emplace(outcome); });
    token.cancel();
    release.open();
    ASSERT_TRUE(t.loop.runUntil([&] { return heard.has_value(); }, 10000ms));
    EXPECT_FALSE(ran);
    ASSERT_FALSE(heard->ok());
    EXPECT_EQ(heard->error(), CallError::cancelled);
}

} // namespace
} // namespace veln
