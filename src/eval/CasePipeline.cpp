#include "eval/CasePipeline.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "context/BehaviorEvent.h"
#include "context/SituationComposer.h"
#include "eval/EventAge.h"
#include "prediction/Arbiter.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/NgramModel.h"

namespace veln::CasePipeline {

namespace {
constexpr int kRecentScreensKept = 2;
constexpr double kPrevSurfaceWindowSeconds = 45;
const char* const kNothingShown = "\xE2\x80\x94";
} // namespace

std::string sourceLabel(const std::string& shown, const std::string& modelText)
{
    if (!modelText.empty() && shown == modelText)
        return "llm";
    return shown.empty() ? kNothingShown : "foundation";
}

void run(HarnessEngine& engine, const Input& input, int budgetChars, const std::filesystem::path& scratchFolder,
         const std::string& filePrefix, std::function<void(Outcome)> onDone)
{
    // A model of its own on a file that does not exist yet, so it starts empty.
    NgramModel ngram(scratchFolder / (filePrefix + Uuid::make() + ".json"));
    for (int round = 0; round < input.reps; ++round) {
        for (const auto& [word, ctx] : input.teach)
            // As acceptance inserts the word: after the context, with the space it needs.
            ngram.learnAccepted(FoundationPredictor::spaced(word, ctx), ctx);
    }

    const WallTime now = MainLoop::main().clock().wallNow();
    std::vector<BehaviorEvent> events;
    for (const auto& spec : input.events) {
        const auto kind = BehaviorEvent::kindFromString(spec.kind);
        if (!kind)
            continue;
        events.push_back(BehaviorEvent{now - EventAge::offset(spec.ageSeconds), *kind, "test", spec.text});
    }
    std::string brief = SituationComposer::compose(input.typed, events, input.profile, budgetChars, now,
                                                   ActivityKind::other, kRecentScreensKept, kPrevSurfaceWindowSeconds);

    // Every case starts from an empty cache and carries only its own profile and brief.
    engine.clearCachedTokens();
    engine.resetContextMemory();
    engine.setActivity("");
    engine.setProfile(input.profile);
    engine.setContext(brief);

    const TypingContext context{input.typed, static_cast<std::int64_t>(text::utf16Length(input.typed)), "test", "",
                                false};
    const FoundationPredictor instant(ngram, [profile = input.profile] { return profile; });
    auto candidate = instant.best(context);
    auto trailing = NgramModel::trailingWord(input.typed);

    engine.predict(context, [candidate = std::move(candidate), trailing = std::move(trailing), brief = std::move(brief),
                             onDone = std::move(onDone)](std::string modelText) mutable {
        const std::optional<std::string> llm = modelText.empty() ? std::nullopt : std::optional(modelText);
        Outcome outcome;
        switch (Arbiter::decide(candidate, llm, trailing)) {
        case Arbiter::Decision::useLLM:
            outcome.shown = modelText;
            break;
        case Arbiter::Decision::useFoundation:
            outcome.shown = candidate ? candidate->text : std::string();
            break;
        case Arbiter::Decision::showNothing:
            break;
        }
        outcome.src = sourceLabel(outcome.shown, modelText);
        outcome.brief = std::move(brief);
        onDone(std::move(outcome));
    });
}

} // namespace veln::CasePipeline
