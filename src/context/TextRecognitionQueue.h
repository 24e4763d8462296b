// Where text recognition runs: one worker thread, one recognition at a time, at most one more
// waiting; a request beyond that is turned away at once (its reply says so), because recognition
// takes up to seconds and each waiting image holds megabytes. Process-wide instance, used from
// the main thread; replies arrive on the main loop, exactly once per request.
#pragma once

#include "base/SerialExecutor.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace veln {

class TextRecognitionQueue {
public:
    // Requests the queue holds at once: the one running and one waiting.
    static constexpr int kCapacity = 2;

    static TextRecognitionQueue& shared();
    // Tests: the next shared() builds a fresh queue. The running job (if any) finishes first.
    static void resetShared();

    TextRecognitionQueue();
    ~TextRecognitionQueue();
    TextRecognitionQueue(const TextRecognitionQueue&) = delete;
    TextRecognitionQueue& operator=(const TextRecognitionQueue&) = delete;

    // Runs `work` on the worker and hands its answer to `done` on main. `done` hears nothing
    // (std::nullopt) when the queue is full or is destroyed before the work ran.
    void submit(std::function<std::string()> work, std::function<void(std::optional<std::string>)> done);
    // Requests accepted and not yet answered by the worker.
    int pending() const { return m_pending.load(); }

private:
    std::atomic<int> m_pending{0};
    // Last: destroying it drops the waiting request and lets the running one finish.
    SerialExecutor m_worker;
};

} // namespace veln
