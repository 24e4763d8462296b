#include "context/TextRecognitionQueue.h"

#include "base/Completion.h"
#include "base/SharedInstance.h"

#include <memory>

namespace veln {

namespace {
SharedInstance<TextRecognitionQueue> g_sharedTextRecognitionQueue;
} // namespace

TextRecognitionQueue& TextRecognitionQueue::shared()
{
    return g_sharedTextRecognitionQueue.get([] { return std::make_unique<TextRecognitionQueue>(); });
}

void TextRecognitionQueue::resetShared()
{
    g_sharedTextRecognitionQueue.reset();
}

TextRecognitionQueue::TextRecognitionQueue()
    : m_worker("ocr", SerialExecutor::OnDestroy::drop)
{
}

TextRecognitionQueue::~TextRecognitionQueue() = default;

void TextRecognitionQueue::submit(std::function<std::string()> work, std::function<void(std::optional<std::string>)> done)
{
    Completion<std::string> completion([done = std::move(done)](Completion<std::string>::Outcome outcome) {
        done(outcome.ok() ? std::optional<std::string>(std::move(outcome).value()) : std::nullopt);
    });
    if (m_pending.fetch_add(1) >= kCapacity) {
        m_pending.fetch_sub(1);
        completion.fail(CallError::withdrawn);
        return;
    }
    // `this` outlives the job: the worker is the last member, so it finishes the running job
    // before the counter goes away, and drops (without running) the waiting one.
    m_worker.submit([this, work = std::move(work), completion]() {
        std::string text = work();
        // The reply is posted before the count drops, so whoever waits for "nothing pending"
        // finds the reply already queued on main.
        completion.complete(std::move(text));
        m_pending.fetch_sub(1);
    });
}

} // namespace veln
