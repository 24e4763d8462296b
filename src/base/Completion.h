// The reply of an awaited call: a handler that runs on the main loop exactly once, with the value
// or with why there is none. Copies share one reply, so a Completion can ride inside an executor
// job. When the last copy goes away unanswered (the job was dropped) the handler hears
// "withdrawn"; when the call's cancellation token is set by the time the reply reaches main it
// hears "cancelled". Answering twice is a programming error (asserted; in release the first
// answer stands). complete()/fail() are safe from any thread. The reply goes to the main loop
// that was installed when the Completion was made (on main); if that loop is gone by then, the
// reply is dropped and the handler never runs.
#pragma once

#include "base/CallError.h"
#include "base/CancellationToken.h"
#include "base/MainLoop.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"

#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace veln {

template <typename T>
class Completion {
public:
    using Outcome = Result<T, CallError>;
    using Handler = std::function<void(Outcome)>;

    explicit Completion(Handler onDone, std::optional<CancellationToken> token = std::nullopt)
        : m_state(std::make_shared<State>(std::move(onDone), std::move(token), MainLoop::installedPoster()))
    {
    }

    template <typename U = T>
        requires(!std::is_void_v<U>)
    void complete(U value) const
    {
        m_state->answer(Outcome(std::move(value)));
    }
    template <typename U = T>
        requires std::is_void_v<U>
    void complete() const
    {
        m_state->answer(Outcome());
    }
    void fail(CallError error) const { m_state->answer(Outcome(error)); }

    // True once complete() or fail() was called on any copy.
    bool isAnswered() const { return m_state->answered.load(std::memory_order_acquire); }

private:
    struct State {
        State(Handler h, std::optional<CancellationToken> t, MainLoop::Poster p)
            : handler(std::move(h)), token(std::move(t)), poster(std::move(p))
        {
        }
        ~State()
        {
            if (!answered.exchange(true))
                deliver(Outcome(CallError::withdrawn));
        }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        void answer(Outcome outcome)
        {
            if (answered.exchange(true, std::memory_order_acq_rel)) {
                assert(false && "an awaited call was answered twice");
                return;
            }
            deliver(std::move(outcome));
        }

        void deliver(Outcome outcome)
        {
            if (!handler)
                return;
            // Without a loop (or once it is gone) nobody is left to hear the reply.
            poster.post([handler = std::move(handler), token = std::move(token), outcome = std::move(outcome)]() mutable {
                if (token && token->isCancelled())
                    handler(Outcome(CallError::cancelled));
                else
                    handler(std::move(outcome));
            });
        }

        Handler handler;
        std::optional<CancellationToken> token;
        MainLoop::Poster poster;
        std::atomic<bool> answered{false};
    };

    std::shared_ptr<State> m_state;
};

// An awaited call: runs `work()` on the executor and hands its return value to `onDone` on the
// main loop. `onDone` hears "withdrawn" when the executor drops the job before it runs.
template <typename Work>
void awaitedCall(SerialExecutor& executor, Work work,
                 typename Completion<std::invoke_result_t<Work&>>::Handler onDone)
{
    using T = std::invoke_result_t<Work&>;
    Completion<T> completion(std::move(onDone));
    executor.submit([work = std::move(work), completion]() mutable {
        if constexpr (std::is_void_v<T>) {
            work();
            completion.complete();
        } else {
            completion.complete(work());
        }
    });
}

// The same, cancellable: when `token` is cancelled before the job starts, `work` does not run;
// once it is cancelled, `onDone` hears "cancelled" whatever the work answered. A long job should
// poll the token (it can capture a copy) and return early.
template <typename Work>
void awaitedCall(SerialExecutor& executor, const CancellationToken& token, Work work,
                 typename Completion<std::invoke_result_t<Work&>>::Handler onDone)
{
    using T = std::invoke_result_t<Work&>;
    Completion<T> completion(std::move(onDone), token);
    executor.submit([work = std::move(work), completion, token]() mutable {
        if (token.isCancelled()) {
            completion.fail(CallError::cancelled);
            return;
        }
        if constexpr (std::is_void_v<T>) {
            work();
            completion.complete();
        } else {
            completion.complete(work());
        }
    });
}

} // namespace veln
