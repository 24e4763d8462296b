#include "devtools/EngineStress.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "devtools/ModeText.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace veln::EngineStress {

namespace {

class ReloadRace : public std::enable_shared_from_this<ReloadRace> {
public:
    ReloadRace(const ModeSetup& setup, std::int64_t iterations, std::function<void(int)> finish)
        : m_out(*setup.out), m_engine(setup.makePredictionEngine()), m_iterations(iterations),
          m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_engine->load(ModelChoice::zuvo, [self = shared_from_this()](auto outcome) {
            if (auto failure = ModeText::loadFailure(outcome)) {
                self->m_out << "RELOADRACE: load failed: " << *failure << "\n";
                return self->end(2);
            }
            self->iterate(1);
        });
    }

private:
    void iterate(std::int64_t i)
    {
        if (i > m_iterations) {
            // No iteration raced nothing: the run says so instead of claiming it survived.
            if (m_iterations == 0)
                m_out << "RELOADRACE: ran 0 reload-during-generation iterations (nothing raced)\n";
            else
                m_out << "RELOADRACE: SURVIVED " << m_iterations << " reload-during-generation iterations \xE2\x9C\x93\n";
            return end(0);
        }
        m_pending = 5;
        auto arrived = [self = shared_from_this(), i](auto&&) { self->arrived(i); };
        // The reload is its own task: it reaches the engine only once this turn of the loop is over,
        // so the engine sees it and the four requests in an order of its scheduling, not ours.
        MainLoop::main().post([self = shared_from_this(), arrived] {
            self->m_engine->reload(ModelChoice::zuvo, arrived);
        });
        const TypingContext context{std::string(reloadTyped),
                                    static_cast<std::int64_t>(text::utf16Length(reloadTyped)), "race", "", false};
        m_engine->summarize(std::string(reloadScreen), arrived);
        m_engine->predict(context, CancellationToken(), arrived);
        m_engine->summarize(std::string(reloadScreen), arrived);
        m_engine->predict(context, CancellationToken(), arrived);
    }

    void arrived(std::int64_t i)
    {
        if (m_ended || --m_pending > 0)
            return;
        m_out << "RELOADRACE: iter " << i << "/" << m_iterations << " survived\n" << std::flush;
        MainLoop::main().post([self = shared_from_this(), i] { self->iterate(i + 1); });
    }

    void end(int status)
    {
        m_ended = true;
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        // Where the process goes on (tests), replies still under way hold this run; the engine goes
        // now, so they hold nothing that waits for them.
        m_engine.reset();
    }

    std::ostream& m_out;
    std::unique_ptr<PredictionEngine> m_engine;
    std::int64_t m_iterations = 0;
    std::function<void(int)> m_finish;
    int m_pending = 0;
    bool m_ended = false;
};

class BenchRace : public std::enable_shared_from_this<BenchRace> {
public:
    BenchRace(const ModeSetup& setup, std::function<void(int)> finish)
        : m_out(*setup.out), m_engine(setup.makePredictionEngine()), m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_engine->load(ModelChoice::zuvo, [self = shared_from_this()](auto outcome) {
            if (auto failure = ModeText::loadFailure(outcome)) {
                self->m_out << "BENCHRACE: load failed: " << *failure << "\n";
                return self->end(2);
            }
            self->summarizeAgain();
            self->bench(1);
        });
    }

private:
    // The summary loop: one summary after another until the run ends.
    void summarizeAgain()
    {
        if (m_ended)
            return;
        m_engine->summarize(std::string(benchScreen), [self = shared_from_this()](auto&&) { self->summarizeAgain(); });
    }

    void bench(int k)
    {
        if (k > benchRounds) {
            m_ended = true;
            // Three benchmarks without a result measured nothing under the summaries.
            if (m_results == 0)
                m_out << "BENCHRACE: no benchmark ran under summarize (nothing measured)\n";
            else
                m_out << "BENCHRACE: SURVIVED benchmark-under-summarize \xE2\x9C\x93\n";
            return end(0);
        }
        m_engine->benchmark(benchRuns, [self = shared_from_this(), k](auto outcome) {
            if (outcome.ok() && outcome.value()) {
                ++self->m_results;
                self->m_out << "BENCHRACE: bench " << k << "/" << benchRounds << " ok \xE2\x80\x94 median "
                            << static_cast<long long>(outcome.value()->medianMs) << " ms\n" << std::flush;
            } else {
                self->m_out << "BENCHRACE: benchmark returned nil\n" << std::flush;
            }
            self->bench(k + 1);
        });
    }

    void end(int status)
    {
        m_ended = true;
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        // Where the process goes on (tests), replies still under way hold this run; the engine goes
        // now, so they hold nothing that waits for them.
        m_engine.reset();
    }

    std::ostream& m_out;
    std::unique_ptr<PredictionEngine> m_engine;
    std::function<void(int)> m_finish;
    int m_results = 0;
    bool m_ended = false;
};

} // namespace

void runReloadRace(const ModeSetup& setup, std::int64_t iterations, std::function<void(int status)> finish)
{
    std::make_shared<ReloadRace>(setup, iterations, std::move(finish))->start();
}

void runBenchRace(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<BenchRace>(setup, std::move(finish))->start();
}

} // namespace veln::EngineStress
