#include "context/SituationComposer.h"
#include "base/Text.h"

#include "capture/SensitiveContent.h"
#include "context/ContextSources.h"
#include "context/ContextText.h"
#include "context/WritingIntentClassifier.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace veln::SituationComposer {

namespace {

using Kind = BehaviorEvent::Kind;
using ContextText::WordSet;

constexpr std::string_view kCopiedImage = "Copied image shows:";
constexpr double kRecencyRate = 0.00165;
constexpr std::size_t kEchoMinChars = 8;
constexpr std::size_t kTypedWordsChars = 4000;

bool isSurface(Kind kind)
{
    return ContextSources::of(kind).surfaceKey != nullptr;
}

double coherence(const WordSet& a, const WordSet& b)
{
    if (a.empty() || b.empty())
        return 0;
    return static_cast<double>(ContextText::sharedCount(a, b)) / static_cast<double>(std::min(a.size(), b.size()));
}

double containment(const WordSet& a, const WordSet& b)
{
    if (a.empty() || b.empty())
        return 0;
    return static_cast<double>(ContextText::sharedCount(a, b)) / static_cast<double>(a.size());
}

double secondsBetween(WallTime later, WallTime earlier)
{
    return std::chrono::duration<double>(later - earlier).count();
}

// An event on its way through compose, with the values worked out once.
struct Candidate {
    const BehaviorEvent* event;
    WordSet words;
    std::size_t cost = 0;
    double score = 0;
    double rank = 0;
};

std::size_t costOf(const BehaviorEvent& event)
{
    std::size_t characters = text::graphemeCount(event.text);
    if (const std::size_t quoted = ContextSources::of(event.kind).quotedChars; quoted > 0)
        characters = std::min(characters, quoted);
    return characters + 2;
}

} // namespace

EventScore scoreEvent(const BehaviorEvent& e, const WordSet& eventWords, const WordSet& typedWords,
                      const WritingIntentDecision& decision, bool isCurrent, WallTime now)
{
    double recency = std::exp(-kRecencyRate * std::max(secondsBetween(now, e.t), 0.0));
    double c = coherence(eventWords, typedWords);
    bool copiedImage = e.text.starts_with(kCopiedImage);
    double relevance = (copiedImage && c > 0.2) ? 1.2 : 1.0 + c;
    double damping = copiedImage ? 0.3 : 1.0;
    if (isSurface(e.kind) && !isCurrent)
        damping *= 0.7;
    double weight = ContextSources::of(e.kind).weight;
    double lengthFactor =
        eventWords.empty() ? 0.5 : std::min(0.6 + 0.08 * static_cast<double>(eventWords.size()), 1.5);
    double intentFactor =
        decision.isConfident() ? WritingIntents::factor(WritingIntents::policy(decision.intent, e.kind)) : 1.0;
    EventScore scored;
    scored.score = intentFactor * damping * relevance * recency * weight * lengthFactor;
    scored.cost = costOf(e);
    scored.rank = scored.score / static_cast<double>(scored.cost);
    return scored;
}

std::string render(const BehaviorEvent& event, bool isCurrent)
{
    return ContextSources::of(event.kind).render(event.text, isCurrent);
}

std::string compose(std::string_view nowTyping, const std::vector<BehaviorEvent>& events, std::string_view profile,
                    int budgetChars, WallTime now, ActivityKind activity, int recentScreensKept,
                    double prevSurfaceWindow)
{
    return compose(Request{nowTyping, &events, profile, budgetChars, now, activity, recentScreensKept,
                           prevSurfaceWindow});
}

std::string compose(const Request& request)
{
    // A negative budget is no budget.
    if (request.budgetChars < 1)
        return {};
    const std::size_t budget = static_cast<std::size_t>(request.budgetChars);
    static const std::vector<BehaviorEvent> noEvents;
    const std::vector<BehaviorEvent>& events = request.events ? *request.events : noEvents;
    const WallTime now = request.now;
    auto ageOf = [&](const BehaviorEvent& e) { return secondsBetween(now, e.t); };

    // 1. Typed words and the writing intent. The words come from the recent end of the text: what
    // was typed pages earlier says nothing about which event bears on the sentence at the caret,
    // and a long document must not make every request cost more.
    const WordSet typed = ContextText::wordSet(ContextText::recentWords(request.nowTyping, kTypedWordsChars));
    const WritingIntentDecision decision =
        WritingIntentClassifier::classify(request.nowTyping, {}, request.activity);

    // 2. Privacy, age and relevance.
    std::vector<Candidate> kept;
    kept.reserve(events.size() + 1);
    for (const BehaviorEvent& event : events) {
        if (SensitiveContent::isSensitiveText(event.text))
            continue;
        Candidate candidate{&event, ContextText::wordSet(event.text)};
        const double window = ContextSources::of(event.kind).window;
        double age = ageOf(event);
        if (window >= 0 && age > window) {
            if (coherence(candidate.words, typed) <= 0 || age > 2 * window)
                continue;
        }
        kept.push_back(std::move(candidate));
    }

    // 3. One event per surface (the newest), and the newest time of each surface kind.
    std::map<Kind, WallTime> newest;
    std::vector<Candidate> surfaces;                   // in the order the surfaces were first met
    std::vector<std::tuple<Kind, std::string>> identities;
    std::vector<Candidate> pool;
    for (Candidate& candidate : kept) {
        const BehaviorEvent& e = *candidate.event;
        const auto surfaceKey = ContextSources::of(e.kind).surfaceKey;
        if (!surfaceKey) {
            pool.push_back(std::move(candidate));
            continue;
        }
        auto known = newest.find(e.kind);
        if (known == newest.end() || e.t > known->second)
            newest[e.kind] = e.t;
        auto key = std::make_tuple(e.kind, surfaceKey(e));
        auto at = std::find(identities.begin(), identities.end(), key);
        if (at == identities.end()) {
            identities.push_back(std::move(key));
            surfaces.push_back(std::move(candidate));
        } else {
            Candidate& stored = surfaces[static_cast<std::size_t>(at - identities.begin())];
            if (e.t > stored.event->t)
                stored = std::move(candidate);
        }
    }
    auto isCurrent = [&](const BehaviorEvent& e) {
        if (!isSurface(e.kind))
            return true;
        auto it = newest.find(e.kind);
        return it != newest.end() && it->second == e.t;
    };

    // 4-5. Earlier surfaces stay only within the surface window.
    for (Candidate& candidate : surfaces) {
        if (isCurrent(*candidate.event) || ageOf(*candidate.event) <= request.prevSurfaceWindow)
            pool.push_back(std::move(candidate));
    }

    // 6. The current screen.
    const Candidate* currentScreen = nullptr;
    for (const Candidate& candidate : pool) {
        if (candidate.event->kind == Kind::screen && isCurrent(*candidate.event)) {
            currentScreen = &candidate;
            break;
        }
    }
    const BehaviorEvent* currentScreenEvent = currentScreen ? currentScreen->event : nullptr;
    const WordSet screenWords = currentScreen ? currentScreen->words : WordSet{};

    // 7. Drop copies and documents that only echo what is typed or already on screen.
    {
        auto echoes = [](const BehaviorEvent& e) { return ContextSources::of(e.kind).dropsEcho; };
        std::map<const BehaviorEvent*, std::string> normalisedTexts;
        std::size_t longest = 0;
        for (const Candidate& candidate : pool) {
            if (!echoes(*candidate.event))
                continue;
            auto& normalisedText = normalisedTexts[candidate.event];
            normalisedText = ContextText::normalised(candidate.event->text);
            longest = std::max(longest, normalisedText.size());
        }
        const std::string_view lastLine = ContextText::lastLine(request.nowTyping);
        // A line longer than every candidate text cannot occur in one: it is not worked through.
        const std::optional<std::string> normalisedLine =
            normalisedTexts.empty() ? std::nullopt : ContextText::normalised(lastLine, longest);
        const bool lineLongEnough = normalisedLine && text::graphemeCount(*normalisedLine) >= kEchoMinChars;
        std::erase_if(pool, [&](const Candidate& candidate) {
            const BehaviorEvent& e = *candidate.event;
            if (!echoes(e))
                return false;
            if (lineLongEnough && normalisedTexts[&e].find(*normalisedLine) != std::string::npos)
                return true;
            double threshold = e.text.find(kCopiedImage) != std::string::npos ? 0.4 : 0.6;
            return containment(candidate.words, typed) >= threshold
                || containment(candidate.words, screenWords) >= threshold;
        });
    }
    // The erase may have moved the current screen; find it again by identity.
    currentScreen = nullptr;
    for (const Candidate& candidate : pool) {
        if (candidate.event == currentScreenEvent)
            currentScreen = &candidate;
    }

    // 8. The self-description, when it bears on what is typed.
    BehaviorEvent profileEvent;
    if (!request.profile.empty()) {
        WordSet profileWords = ContextText::wordSet(request.profile);
        bool selfIntro = isSelfIntro(request.nowTyping);
        if (coherence(profileWords, typed) > 0 || selfIntro) {
            profileEvent.t = now;
            profileEvent.kind = Kind::profile;
            profileEvent.source = "profile";
            std::optional<std::string> name = selfIntro ? extractName(request.profile) : std::nullopt;
            profileEvent.text = name ? "About the user: their name is " + *name + ". " + std::string(request.profile)
                                     : std::string(request.profile);
            WordSet words = name ? ContextText::wordSet(profileEvent.text) : std::move(profileWords);
            pool.push_back(Candidate{&profileEvent, std::move(words)});
            // push_back may reallocate.
            currentScreen = nullptr;
            for (const Candidate& candidate : pool) {
                if (candidate.event == currentScreenEvent)
                    currentScreen = &candidate;
            }
        }
    }

    // 9.
    if (pool.empty())
        return {};

    // 10. Scores.
    for (Candidate& candidate : pool) {
        EventScore scored = scoreEvent(*candidate.event, candidate.words, typed, decision, isCurrent(*candidate.event), now);
        candidate.score = scored.score;
        candidate.cost = scored.cost;
        candidate.rank = scored.rank;
    }

    // 11. The current screen goes first whenever it fits.
    std::vector<const BehaviorEvent*> selected;
    std::map<Kind, int> counts;
    std::size_t used = 0;
    if (currentScreen && currentScreen->cost <= budget) {
        selected.push_back(currentScreen->event);
        used = currentScreen->cost;
        counts[Kind::screen] = 1;
    }

    // 12-13. Best value per character first; a skipped event leaves room for cheaper ones.
    std::vector<const Candidate*> ranked;
    ranked.reserve(pool.size());
    for (const Candidate& candidate : pool)
        ranked.push_back(&candidate);
    std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate* a, const Candidate* b) { return a->rank > b->rank; });
    const int surfaceCap = request.recentScreensKept >= 1 ? request.recentScreensKept : 1;
    for (const Candidate* candidate : ranked) {
        const BehaviorEvent& e = *candidate->event;
        bool sameTime = std::any_of(selected.begin(), selected.end(), [&](const BehaviorEvent* s) { return s->t == e.t; });
        if (sameTime)
            continue;
        int cap = ContextSources::of(e.kind).countsAsScreen ? surfaceCap : 1;
        if (counts[e.kind] >= cap)
            continue;
        if (used + candidate->cost > budget)
            continue;
        selected.push_back(&e);
        ++counts[e.kind];
        used += candidate->cost;
    }

    // 14-15. Oldest first, one sentence each.
    std::stable_sort(selected.begin(), selected.end(), [](const BehaviorEvent* a, const BehaviorEvent* b) { return a->t < b->t; });
    std::string brief;
    for (const BehaviorEvent* e : selected) {
        if (!brief.empty())
            brief += ' ';
        brief += render(*e, isCurrent(*e));
    }
    return brief;
}

} // namespace veln::SituationComposer
