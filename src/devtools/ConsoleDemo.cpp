#include "devtools/ConsoleDemo.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/ContextProfile.h"
#include "context/ScreenContextReader.h"
#include "context/SituationComposer.h"
#include "devtools/MLXModes.h"
#include "devtools/ModeText.h"
#include "platform/ImageCodec.h"
#include "platform/Platform.h"
#include "prediction/MLXEngine.h"
#include "prediction/ModelTiers.h"
#include "prediction/SuggestionCleaner.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

namespace veln::ConsoleDemo {

namespace {

// A string parameter: absent and empty both count as not set.
std::optional<std::string> demoParameter(const char* name)
{
    auto value = Environment::value(name);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

BehaviorEvent screenEvent(std::string source, std::string text)
{
    return BehaviorEvent{MainLoop::main().clock().wallNow(), BehaviorEvent::Kind::screen, std::move(source),
                         std::move(text)};
}

// The image files are screenshots; anything far larger is not worth reading.
constexpr std::size_t maxImageFileBytes = 64u << 20;

std::optional<BitmapImage> demoReadImage(const std::filesystem::path& path)
{
    const auto file = AtomicFile::read(path, maxImageFileBytes);
    const auto platform = Platform::installed();
    if (file.status != AtomicFile::ReadStatus::ok || !platform || !platform->images)
        return std::nullopt;
    return platform->images->decode(file.bytes);
}

// Work run one step after another: each step calls `next` when it is done.
class StepQueue {
public:
    using Step = std::function<void(std::function<void()> next)>;

    void add(Step step) { m_steps.push_back(std::move(step)); }

    // Runs the steps from the first; `done` after the last.
    static void run(std::shared_ptr<StepQueue> queue, std::size_t index, std::function<void()> done)
    {
        if (index == queue->m_steps.size())
            return done();
        auto step = queue->m_steps[index];
        step([queue, index, done = std::move(done)] {
            // A fresh turn of the loop for each step keeps the stack flat over long runs.
            MainLoop::main().post([queue, index, done] { run(queue, index + 1, done); });
        });
    }

private:
    std::vector<Step> m_steps;
};

class LlamaDemo : public std::enable_shared_from_this<LlamaDemo> {
public:
    LlamaDemo(const ModeSetup& setup, std::function<void(int)> finish)
        : m_out(*setup.out), m_workingDirectory(setup.workingDirectory), m_engine(setup.makePredictionEngine()),
          m_tier(MLXModes::demoModel(Environment::value("TARNO_DEMO_MODEL"))),
          m_profile(ContextProfile::forModel(m_tier)), m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_out << "== TARNO DEMO, model " << label(m_tier) << " ==\n" << std::flush;
        m_engine->load(m_tier, [self = shared_from_this()](Completion<PredictionEngine::LoadOutcome>::Outcome outcome) {
            if (const auto failure = ModeText::loadFailure(outcome)) {
                self->m_out << "DEMO load failed: " << *failure << "\n";
                // Nothing was shown: the run does not end as if it had been.
                return self->end(2);
            }
            self->afterLoad();
        });
    }

private:
    using Prediction = PredictionWithConfidence;

    void afterLoad()
    {
        if (auto profile = demoParameter("TARNO_DEMO_PROFILE")) {
            m_engine->setProfile(*profile);
            m_profileText = *profile;
            m_out << "== profile injected: " << text::graphemePrefix(*profile, 80) << "\xE2\x80\xA6 ==\n";
        }
        if (auto activity = demoParameter("TARNO_DEMO_ACTIVITY")) {
            m_engine->setActivity(*activity);
            m_out << "== activity: " << *activity << " ==\n";
        }
        if (auto context = demoParameter("TARNO_DEMO_CONTEXT")) {
            m_events.push_back(screenEvent("demo", *context));
            m_out << "== context (via composer): " << *context << " ==\n";
        }
        m_out << std::flush;

        auto steps = std::make_shared<StepQueue>();
        if (auto screen = demoParameter("TARNO_SUMM")) {
            for (int i = 0; i < 3; ++i) {
                steps->add([self = shared_from_this(), screen = *screen](auto next) {
                    self->m_engine->summarize(screen, [self, next](Completion<std::string>::Outcome summary) {
                        self->m_out << "== SUMMARY: " << (summary.ok() ? summary.value() : std::string()) << " ==\n"
                                    << std::flush;
                        next();
                    });
                });
            }
        }
        addSectionA(*steps);
        addSectionB(*steps);
        addSectionC(*steps);
        StepQueue::run(steps, 0, [self = shared_from_this()] {
            self->m_out << "\n== DEMO COMPLETE ==\n";
            self->end(0);
        });
    }

    void addSectionA(StepQueue& steps)
    {
        auto openings = splitOpenings(Environment::value("TARNO_DEMO_PREFIXES"));
        if (openings.empty())
            openings.assign(builtInOpenings.begin(), builtInOpenings.end());
        steps.add([self = shared_from_this()](auto next) {
            self->m_out << "\n-- A. Single-chunk predictions (email / chat / notes) --\n";
            next();
        });
        for (const auto& opening : openings) {
            steps.add([self = shared_from_this(), opening](auto next) {
                self->predict(opening, self->m_events, [self, opening, next](Prediction p, double millis) {
                    self->m_out << ModeText::printf("  [%s conf %.2f %4.0fms] '%s' \xE2\x87\x92 '%s'\n",
                                                    p.shown ? "SHOWN" : "hidden", p.confidence, millis,
                                                    opening.c_str(), p.output.c_str())
                                << std::flush;
                    next();
                });
            });
        }
    }

    void addSectionB(StepQueue& steps)
    {
        steps.add([self = shared_from_this()](auto next) {
            self->m_out << "\n-- B. Full 8\xE2\x80\x93" "10 word sentences built by TAB-chaining chunks --\n";
            next();
        });
        for (auto seed : chainSeeds) {
            steps.add([self = shared_from_this(), seed = std::string(seed)](auto next) {
                self->chain(seed, chainChunks, [self, seed, next](std::string text) {
                    self->m_out << "  '" << seed << "\xE2\x80\xA6' \xE2\x87\x92 " << text << "\n" << std::flush;
                    next();
                });
            });
        }
    }

    void addSectionC(StepQueue& steps)
    {
        const auto paths = splitImagePaths(Environment::value("TARNO_DEMO_IMGS"));
        if (paths.empty())
            return;
        steps.add([self = shared_from_this()](auto next) {
            self->m_out << "\n-- C. Screen-context grounding (browser screenshots \xE2\x86\x92 OCR \xE2\x86\x92 naming the "
                           "item) --\n";
            next();
        });
        for (const auto& path : paths)
            steps.add([self = shared_from_this(), path](auto next) { self->ground(path, next); });
    }

    void ground(const std::string& path, std::function<void()> next)
    {
        std::filesystem::path file(path);
        if (file.is_relative() && !m_workingDirectory.empty())
            file = m_workingDirectory / file;
        auto image = demoReadImage(file);
        if (!image) {
            m_out << "  [could not load image: " << path << "]\n" << std::flush;
            return next();
        }
        ScreenContextReader::ocr(std::move(*image), [self = shared_from_this(), path, next](std::string recognised) {
            std::string head = text::graphemePrefix(recognised, 160);
            std::replace(head.begin(), head.end(), '\n', ' ');
            self->m_out << "\n  screenshot: " << std::filesystem::path(path).filename().string() << "\n"
                        << "  OCR head: " << head << "\xE2\x80\xA6\n" << std::flush;
            std::vector<BehaviorEvent> events{screenEvent("demo-ocr", text::graphemePrefix(recognised, ocrEventChars))};
            events.insert(events.end(), self->m_events.begin(), self->m_events.end());
            auto steps = std::make_shared<StepQueue>();
            for (auto opening : groundingOpenings) {
                steps->add([self, events, opening = std::string(opening)](auto step) {
                    self->predict(opening, events, [self, opening, step](Prediction p, double) {
                        self->m_out << ModeText::printf("    [%s] '%s' \xE2\x87\x92 '%s'\n", p.shown ? "SHOWN" : "hidden",
                                                        opening.c_str(), p.output.c_str())
                                    << std::flush;
                        step();
                    });
                });
            }
            StepQueue::run(steps, 0, [self, next] {
                // No screenshot's text stays on the engine.
                self->m_engine->setContext("");
                next();
            });
        });
    }

    // One prediction with the brief of `events` set as the engine's context; the milliseconds
    // bracket the prediction call only.
    void predict(const std::string& typed, const std::vector<BehaviorEvent>& events,
                 std::function<void(Prediction, double)> done)
    {
        const auto now = MainLoop::main().clock().wallNow();
        m_engine->setContext(SituationComposer::compose(typed, events, m_profileText, m_profile.briefBudgetChars, now,
                                                        ActivityKind::other, m_profile.recentScreensKept,
                                                        m_profile.browserRetentionSec));
        const TypingContext context{typed, static_cast<std::int64_t>(text::utf16Length(typed)), "demo", "", false};
        const SteadyTime started = MainLoop::main().clock().now();
        m_engine->predictWithConfidence(context, [done = std::move(done), started](Completion<Prediction>::Outcome outcome) {
            done(outcome.ok() ? outcome.value() : Prediction{}, ModeText::millisSince(started));
        });
    }

    void chain(std::string text, int chunksLeft, std::function<void(std::string)> done)
    {
        if (chunksLeft <= 0)
            return done(std::move(text));
        predict(text, m_events, [self = shared_from_this(), text, chunksLeft, done = std::move(done)](Prediction p, double) {
            if (!p.shown || p.output.empty())
                return done(text);
            auto grown = appendChunk(text, p.output);
            if (chainIsComplete(grown))
                return done(std::move(grown));
            self->chain(std::move(grown), chunksLeft - 1, done);
        });
    }

    void end(int status)
    {
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        m_engine.reset();
    }

    std::ostream& m_out;
    std::filesystem::path m_workingDirectory;
    std::unique_ptr<PredictionEngine> m_engine;
    ModelChoice m_tier;
    ContextProfile m_profile;
    std::string m_profileText;
    std::vector<BehaviorEvent> m_events;
    std::function<void(int)> m_finish;
};

class MLXDemo : public std::enable_shared_from_this<MLXDemo> {
public:
    MLXDemo(const ModeSetup& setup, std::function<void(int)> finish)
        : m_out(*setup.out), m_tier(MLXModes::demoModel(Environment::value("TARNO_DEMO_MODEL"))),
          m_profile(ContextProfile::forModel(m_tier)),
          m_engine(std::make_unique<MLXEngine>(std::string(MLXModes::engineModelID), setup.makeVisionRuntime())),
          m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_out << "== MLX DEMO, " << label(m_tier) << " ==\n" << std::flush;
        m_engine->load(std::string(ModelTiers::mlxModelID(m_tier)), nullptr,
                       [self = shared_from_this()](Completion<MLXEngine::LoadOutcome>::Outcome outcome) {
                           if (const auto failure = ModeText::loadFailure(outcome)) {
                               self->m_out << "MLXDEMO load failed: " << *failure << "\n";
                               return self->end(2);
                           }
                           self->afterLoad();
                       });
    }

private:
    void afterLoad()
    {
        m_profileText = demoParameter("TARNO_DEMO_PROFILE").value_or("");
        if (auto context = demoParameter("TARNO_DEMO_CONTEXT")) {
            m_events.push_back(screenEvent("demo", *context));
            m_out << "== context: " << *context << " ==\n" << std::flush;
        }
        m_openings = splitOpenings(Environment::value("TARNO_DEMO_PREFIXES"));
        next(0);
    }

    void next(std::size_t index)
    {
        if (index == m_openings.size()) {
            m_out << "== MLXDEMO COMPLETE ==\n";
            return end(0);
        }
        const auto& opening = m_openings[index];
        const auto brief = SituationComposer::compose(opening, m_events, m_profileText, m_profile.briefBudgetChars,
                                                      MainLoop::main().clock().wallNow(), ActivityKind::other,
                                                      m_profile.recentScreensKept, m_profile.browserRetentionSec);
        const SteadyTime started = MainLoop::main().clock().now();
        m_engine->predict(brief, opening, MLXModes::maxTokens,
                          [self = shared_from_this(), index, brief, started](Completion<VisionReply>::Outcome reply) {
                              const auto& typed = self->m_openings[index];
                              const std::string raw = reply.ok() && reply.value().ok() ? reply.value().text : "";
                              const auto cleaned = SuggestionCleaner::cleanSuggestion(raw, typed, self->m_profileText,
                                                                                      "", brief);
                              self->m_out << ModeText::printf("  [%4.0fms] '%s' \xE2\x87\x92 '%s'\n",
                                                              ModeText::millisSince(started), typed.c_str(),
                                                              cleaned.c_str())
                                          << std::flush;
                              MainLoop::main().post([self, index] { self->next(index + 1); });
                          });
    }

    void end(int status)
    {
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        m_engine.reset();
    }

    std::ostream& m_out;
    ModelChoice m_tier;
    ContextProfile m_profile;
    std::unique_ptr<MLXEngine> m_engine;
    std::string m_profileText;
    std::vector<BehaviorEvent> m_events;
    std::vector<std::string> m_openings;
    std::function<void(int)> m_finish;
};

} // namespace

std::vector<std::string> splitOpenings(const std::optional<std::string>& value)
{
    std::vector<std::string> pieces;
    if (!value)
        return pieces;
    std::size_t start = 0;
    while (start <= value->size()) {
        const auto bar = value->find('|', start);
        const auto end = bar == std::string::npos ? value->size() : bar;
        if (end > start)
            pieces.push_back(value->substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> splitImagePaths(const std::optional<std::string>& value)
{
    std::vector<std::string> pieces;
    if (!value)
        return pieces;
    std::size_t start = 0;
    while (start <= value->size()) {
        const auto comma = value->find(',', start);
        const auto end = comma == std::string::npos ? value->size() : comma;
        auto piece = value->substr(start, end - start);
        const auto first = piece.find_first_not_of(" \t");
        if (first != std::string::npos)
            pieces.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
        start = end + 1;
    }
    return pieces;
}

std::string appendChunk(std::string text, std::string_view chunk)
{
    // An accepted chunk lands at the caret: after a typed space it needs no second one.
    if (!chunk.starts_with(' ') && !text.ends_with(' '))
        text += ' ';
    text += chunk;
    return text;
}

bool chainIsComplete(std::string_view text)
{
    if (text.find_first_of(".?") != std::string_view::npos)
        return true;
    std::size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words > chainWords;
}

void runDemo(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<LlamaDemo>(setup, std::move(finish))->start();
}

void runMLXDemo(const ModeSetup& setup, std::function<void(int status)> finish)
{
    std::make_shared<MLXDemo>(setup, std::move(finish))->start();
}

} // namespace veln::ConsoleDemo
