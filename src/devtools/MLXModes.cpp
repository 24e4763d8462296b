#include "devtools/MLXModes.h"

#include "base/Environment.h"
#include "base/MainLoop.h"
#include "devtools/ModeText.h"
#include "prediction/MLXEngine.h"
#include "prediction/ModelTiers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace veln::MLXModes {

namespace {

using LoadReply = Completion<MLXEngine::LoadOutcome>::Outcome;
using TextReply = Completion<VisionReply>::Outcome;

std::optional<std::string> mlxReplyFailure(const TextReply& outcome)
{
    if (!outcome.ok())
        return outcome.errorText();
    if (outcome.value().error)
        return outcome.value().error->description();
    return std::nullopt;
}

// The text of a prediction; a failed one counts as empty.
std::string mlxTextOf(const TextReply& outcome)
{
    return outcome.ok() && outcome.value().ok() ? outcome.value().text : std::string();
}

// What every mode shares: its stream, its one engine, and the single end.
class MLXRun : public std::enable_shared_from_this<MLXRun> {
public:
    MLXRun(const ModeSetup& setup, std::function<void(int)> finish)
        : m_out(*setup.out),
          m_engine(std::make_unique<MLXEngine>(std::string(engineModelID), setup.makeVisionRuntime())),
          m_finish(std::move(finish))
    {
    }
    virtual ~MLXRun() = default;

protected:
    template <typename Self>
    std::shared_ptr<Self> self()
    {
        return std::static_pointer_cast<Self>(shared_from_this());
    }

    void predict(std::string_view typed, int tokens, std::function<void(TextReply)> onDone)
    {
        m_engine->predict("", std::string(typed), tokens, std::move(onDone));
    }

    void line(const std::string& text) { m_out << text << "\n" << std::flush; }

    void end(int status)
    {
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        // Where the process goes on (tests), late replies hold this run, not the engine.
        m_engine.reset();
    }

    std::ostream& m_out;
    std::unique_ptr<MLXEngine> m_engine;
    std::function<void(int)> m_finish;
};

std::string tierModelID(ModelChoice tier)
{
    return std::string(ModelTiers::mlxModelID(tier));
}

class SmokeTest : public MLXRun {
public:
    using MLXRun::MLXRun;

    void start()
    {
        m_engine->load(std::nullopt, nullptr, [self = self<SmokeTest>()](LoadReply outcome) {
            // A run that could not load measured nothing: unlike its other failures, it does not end with 0.
            if (auto failure = ModeText::loadFailure(outcome))
                return self->fail(*failure, 2);
            self->predict(timingPrefixes[0], maxTokens, [self](TextReply reply) {
                if (auto failure = mlxReplyFailure(reply))
                    return self->fail(*failure);
                self->line("MLXTEST text: " + reply.value().text);
                self->describe();
            });
        });
    }

private:
    void describe()
    {
        const auto image = Environment::value("TARNO_MLX_IMAGE");
        if (!image)
            return end(0);
        m_engine->describeScreen(*image, 48, [self = self<SmokeTest>()](TextReply reply) {
            if (auto failure = mlxReplyFailure(reply))
                return self->fail(*failure);
            self->line("MLXTEST vision: " + reply.value().text);
            self->end(0);
        });
    }

    // The smoke test reports a failed generation only in its output.
    void fail(const std::string& why, int status = 0)
    {
        line("MLXTEST FAIL: " + why);
        end(status);
    }
};

class TimingRun : public MLXRun {
public:
    TimingRun(const ModeSetup& setup, std::function<void(int)> finish)
        : MLXRun(setup, std::move(finish)), m_tier(demoModel(Environment::value("TARNO_DEMO_MODEL")))
    {
    }

    void start()
    {
        const SteadyTime started = MainLoop::main().clock().now();
        m_engine->load(tierModelID(m_tier), nullptr, [self = self<TimingRun>(), started](LoadReply outcome) {
            if (auto failure = ModeText::loadFailure(outcome)) {
                self->line("MLXTIME load fail: " + *failure);
                return self->end(2);
            }
            self->line(ModeText::printf("LOAD: %.0f ms (", ModeText::millisSince(started)) + std::string(label(self->m_tier))
                       + ")");
            // Two untimed predictions: no measured call is the engine's first generation.
            self->predict(timingPrefixes[0], maxTokens, [self](TextReply) {
                self->predict(timingPrefixes[1], maxTokens, [self](TextReply) { self->timed(0); });
            });
        });
    }

private:
    void timed(std::size_t index)
    {
        if (index == timingPrefixes.size())
            return report();
        const SteadyTime started = MainLoop::main().clock().now();
        predict(timingPrefixes[index], maxTokens, [self = self<TimingRun>(), index, started](TextReply reply) {
            self->m_times.push_back(ModeText::millisSince(started));
            self->m_texts.push_back(mlxTextOf(reply));
            self->timed(index + 1);
        });
    }

    void report()
    {
        m_out << "=== outputs (verify these read as sensible continuations) ===\n";
        for (std::size_t i = 0; i < timingPrefixes.size(); ++i)
            m_out << "  \"" << timingPrefixes[i] << "\" \xE2\x86\x92 \"" << m_texts[i] << "\"\n";
        m_out << std::flush;
        std::string times;
        for (double time : m_times)
            times += (times.empty() ? "" : ", ") + ModeText::printf("%.0f", time);
        line("PER-PREDICT ms: " + times);
        const auto [smallest, largest] = std::minmax_element(m_times.begin(), m_times.end());
        line(ModeText::printf("MEDIAN %.0f ms | MIN %.0f | MAX %.0f", ModeText::median(m_times), *smallest, *largest));
        m_engine->memory([self = self<TimingRun>()](Completion<VisionRuntimeMemory>::Outcome outcome) {
            const auto figures = outcome.ok() ? outcome.value() : VisionRuntimeMemory{};
            const auto mebibytes = [](std::uint64_t bytes) { return std::to_string(bytes >> 20); };
            self->line("MLX mem \xE2\x80\x94 active " + mebibytes(figures.activeBytes) + "MB, cache "
                       + mebibytes(figures.cacheBytes) + "MB, peak " + mebibytes(figures.peakBytes) + "MB");
            self->end(0);
        });
    }

    ModelChoice m_tier;
    std::vector<double> m_times;
    std::vector<std::string> m_texts;
};

class SplitRun : public MLXRun {
public:
    using MLXRun::MLXRun;

    static constexpr int rounds = 5;

    void start()
    {
        const auto tier = demoModel(Environment::value("TARNO_DEMO_MODEL"));
        m_engine->load(tierModelID(tier), nullptr, [self = self<SplitRun>()](LoadReply outcome) {
            if (auto failure = ModeText::loadFailure(outcome)) {
                self->line("SPLIT load fail: " + *failure);
                return self->end(2);
            }
            self->m_engine->rawGenerate("Text: hello\nNext:", 1, [self](auto) {
                self->predict(timingPrefixes[0], maxTokens, [self](TextReply) { self->measure(0); });
            });
        });
    }

private:
    // Step `step` of the rounds: three measures a round, each timed into its own list.
    void measure(int step)
    {
        if (step == rounds * 3)
            return report();
        auto self = this->self<SplitRun>();
        const SteadyTime started = MainLoop::main().clock().now();
        auto done = [self, step, started](auto&&) {
            self->m_times[std::size_t(step % 3)].push_back(ModeText::millisSince(started));
            self->measure(step + 1);
        };
        switch (step % 3) {
        case 0: m_engine->rawGenerate("Text: I will be there at\nNext:", 1, done); break;
        case 1: predict(timingPrefixes[0], 1, done); break;
        default: predict(timingPrefixes[0], maxTokens, done); break;
        }
    }

    void report()
    {
        const double m1 = ModeText::median(m_times[0]);
        const double m2 = ModeText::median(m_times[1]);
        const double m3 = ModeText::median(m_times[2]);
        line(ModeText::printf("M1 bare @1tok (per-call setup): %.0f ms", m1));
        line(ModeText::printf("M2 few-shot @1tok: %.0f ms  \xE2\x86\x92 few-shot prefill \xE2\x89\x88 %.0f ms", m2, m2 - m1));
        line(ModeText::printf("M3 few-shot @24tok: %.0f ms  \xE2\x86\x92 decode \xE2\x89\x88 %.0f ms", m3, m3 - m2));
        end(0);
    }

    std::array<std::vector<double>, 3> m_times;
};

class RaceRun : public MLXRun {
public:
    RaceRun(const ModeSetup& setup, std::int64_t rounds, std::function<void(int)> finish)
        : MLXRun(setup, std::move(finish)), m_rounds(rounds)
    {
    }

    void start()
    {
        const auto tier = demoModel(Environment::value("TARNO_DEMO_MODEL"));
        m_engine->load(tierModelID(tier), nullptr, [self = self<RaceRun>()](LoadReply outcome) {
            if (auto failure = ModeText::loadFailure(outcome)) {
                self->line("MLXRACE load failed: " + *failure);
                return self->end(2);
            }
            self->round(1);
        });
    }

private:
    void round(std::int64_t r)
    {
        if (r > m_rounds) {
            // No round raced nothing: no survived claim for it.
            if (m_rounds == 0)
                line("MLXRACE: ran 0 rounds of 6 concurrent predicts (nothing raced)");
            else
                line("MLXRACE: SURVIVED " + std::to_string(m_rounds) + " rounds of 6 concurrent predicts \xE2\x9C\x93");
            return end(0);
        }
        m_pending = raceWidth;
        for (int i = 0; i < raceWidth; ++i) {
            const auto opening = timingPrefixes[std::size_t((i + r - 1) % raceWidth)];
            predict(opening, maxTokens, [self = self<RaceRun>(), r](TextReply) {
                if (--self->m_pending > 0)
                    return;
                self->line("MLXRACE round " + std::to_string(r) + "/" + std::to_string(self->m_rounds) + " ok");
                // The next round starts from a fresh turn of the loop, not inside this reply.
                MainLoop::main().post([self, r] { self->round(r + 1); });
            });
        }
    }

    std::int64_t m_rounds = 0;
    int m_pending = 0;
};

class LoadRaceRun : public MLXRun {
public:
    LoadRaceRun(const ModeSetup& setup, std::int64_t loads, std::function<void(int)> finish)
        : MLXRun(setup, std::move(finish)), m_loads(loads),
          m_modelID(tierModelID(demoModel(Environment::value("TARNO_DEMO_MODEL"))))
    {
    }

    void start()
    {
        line("MLXLOADRACE: firing " + std::to_string(m_loads) + " concurrent cold load()s for " + m_modelID);
        if (m_loads == 0)
            return afterLoads();
        m_pending = m_loads;
        for (std::int64_t i = 0; i < m_loads; ++i) {
            m_engine->load(m_modelID, nullptr, [self = self<LoadRaceRun>()](LoadReply outcome) {
                if (auto failure = ModeText::loadFailure(outcome))
                    self->line("MLXLOADRACE: a load() threw: " + *failure);
                else
                    ++self->m_returned;
                if (--self->m_pending == 0)
                    self->afterLoads();
            });
        }
    }

private:
    void afterLoads()
    {
        line("MLXLOADRACE: " + std::to_string(m_returned) + "/" + std::to_string(m_loads)
             + " load() calls returned without throwing");
        if (!m_engine->isLoaded()) {
            line("MLXLOADRACE: FAIL \xE2\x80\x94 container not loaded");
            return end(3);
        }
        predict(timingPrefixes[0], maxTokens, [self = self<LoadRaceRun>()](TextReply reply) {
            const auto text = mlxTextOf(reply);
            self->line("MLXLOADRACE: post-load predict => '" + text + "'");
            if (text.empty()) {
                self->line("MLXLOADRACE: FAIL \xE2\x80\x94 empty predict after concurrent load");
                return self->end(4);
            }
            self->line("MLXLOADRACE: SURVIVED " + std::to_string(self->m_loads)
                       + " concurrent cold load()s + predict \xE2\x9C\x93");
            self->end(0);
        });
    }

    std::int64_t m_loads = 0;
    std::string m_modelID;
    std::int64_t m_pending = 0;
    std::int64_t m_returned = 0;
};

} // namespace

ModelChoice demoModel(const std::optional<std::string>& value)
{
    if (!value)
        return ModelChoice::zuvo;
    return modelChoiceFromString(*value).value_or(ModelChoice::zuvo);
}

void runMLXTest(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<SmokeTest>(setup, std::move(finish))->start();
}

void runMLXTime(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<TimingRun>(setup, std::move(finish))->start();
}

void runMLXSplit(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<SplitRun>(setup, std::move(finish))->start();
}

void runMLXRace(const ModeSetup& setup, std::int64_t rounds, std::function<void(int status)> finish)
{
    std::make_shared<RaceRun>(setup, rounds, std::move(finish))->start();
}

void runMLXLoadRace(const ModeSetup& setup, std::int64_t loads, std::function<void(int status)> finish)
{
    std::make_shared<LoadRaceRun>(setup, loads, std::move(finish))->start();
}

} // namespace veln::MLXModes
