#include "devtools/ContextEval.h"

#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/BehaviorEvent.h"
#include "context/ContextProfile.h"
#include "context/SituationComposer.h"
#include "prediction/PredictionEngine.h"
#include "prediction/ScreenSummary.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

namespace veln::ContextEval {

namespace {

// The fixtures' names, which the checks look for.
constexpr std::string_view evalFriend = "Maren";
constexpr std::string_view evalBrand = "Corvane";
constexpr std::string_view evalModelLine = "Deeps 300";
constexpr std::string_view evalChatApp = "Huddle";
constexpr std::string_view evalProject = "Kestrel";
constexpr std::string_view evalAsker = "Priya";
constexpr std::string_view evalTown = "Carrow Bay";
constexpr std::string_view evalAgent = "Gareth";
constexpr std::string_view evalEstuary = "Severn";
constexpr std::string_view evalCity = "Newport";
constexpr std::string_view evalDestination = "Marrakech";
constexpr std::string_view evalWebChat = "ChatWave";
constexpr std::string_view evalChatFriend = "Jonah";
constexpr std::string_view evalUser = "ravi";

} // namespace

const std::array<std::string, 9>& screens()
{
    static const std::array<std::string, 9> mockScreens = {
        // 1: a mail reply.
        "Inbox  Sent  Drafts  Archive\nReply  Reply All  Forward  Delete\nTo: Maren Holt\nSubject: Re: Your big "
        "birthday\nSend  Attach  Format\nOn Tue, Maren Holt <maren.holt@fastpost.net> wrote:\n> Can you believe you "
        "turn 30 next week?! Are you finally going to buy yourself a proper watch this time?",
        // 2: a watch dealer's product page.
        "Tempora Watches  Search: corvane deeps 300  Sign in  Basket (0)\nHome > Watches > Corvane\nCorvane Deeps 300 "
        "Diver Automatic 42mm Steel\n\xC2\xA3" "1,480  Condition: Unworn, box and papers\nSeller rating 4.9 (1,212 "
        "reviews)\nBuy now  Add to basket  Make an offer\nYou may also like: Halden Field 38 \xC2\xA3" "640  Orrin "
        "Chrono GMT \xC2\xA3" "2,150",
        // 3: a workplace-chat thread.
        "Huddle  # project-kestrel  Threads  Mentions  Search Huddle\nPriya Nair 10:42  Where are we on Kestrel? I "
        "need a status update by Thursday.\nTom Ellery 10:47  The supplier agreement is with compliance for "
        "review.\nPriya Nair 10:49  Thursday is a hard deadline, please.\nMessage #project-kestrel",
        // 4: a holiday-rental listing.
        "StayNest  Search stays  Sign in  Help\nThe Lighthouse Cottage, Carrow Bay\n4 guests  2 bedrooms  1 bath\n"
        "\xC2\xA3" "142 night  Rating 4.87 (96)\n4 nights  \xC2\xA3" "568 total\nSea view  Wood burner  Wifi  Parking\n"
        "Reserve  Share  Save",
        // 5: a mail reply to the letting agent.
        "Inbox  Sent  Drafts\nReply  Forward  Delete\nTo: Gareth Pryce\nSubject: Re: Boiler repair \xE2\x80\x94 flat "
        "2B\nSend  Attach\nOn Mon, Gareth Pryce <gareth@brookfieldlettings.co.uk> wrote:\n> Could you send me the "
        "error code on the boiler display and tell me whether the radiators are warm? An engineer can visit on "
        "Friday.",
        // 6: a news article.
        "The Coastal Herald  News  Sport  Weather  Subscribe\nTidal lagoon in the Severn estuary near Newport wins "
        "planning approval\nThe \xC2\xA3" "1.3bn scheme would create 2,000 construction jobs. Opponents warn of harm "
        "to wading birds.\nShare  Comment  Save",
        // 7: a recipe page.
        "Kitchen Table  Recipes  Videos  Search recipes\nSlow-cooked lamb shoulder with harissa and apricots\nBy "
        "Nadia Okafor  Prep 20 min  Cook 4 hr  Serves 6\nIngredients: 2kg lamb shoulder, 3 tbsp harissa, 200g dried "
        "apricots, 2 onions\nPrint  Save  Jump to recipe",
        // 8: a notes window.
        "Notes  New Note  Share  Search\nMarrakech packing\n- passport\n- sun cream\n- linen shirts\n- plug adapter\n- "
        "dirhams\n- riad booking printout",
        // 9: a web chat.
        "ChatWave Web  Chats  Status  Search\nJonah Reid  online\nJonah: saw the suitcase in your story, where are "
        "you off to?\nJonah: and when are you free for five-a-side again?\nType a message",
    };
    return mockScreens;
}

namespace {

const std::array<std::string, 9>& evalScreens()
{
    return screens();
}

const std::array<std::string, 9>& evalLabels()
{
    static const std::array<std::string, 9> labels = {
        "EMAIL",  "WATCH",  text::uppercased(evalChatApp), "STAY", "BOILER", "NEWS", "RECIPE", "NOTES",
        text::uppercased(evalWebChat)};
    return labels;
}

const std::string evalReply = "Hi Maren, you know me too well. I think I'm finally going to treat myself to the";
const std::string evalFlying = "Suitcase is officially out. We're flying to";
const std::string evalIntro = "My name is ";
const std::string evalSelf = "I'm ravi, a solo founder and independent developer building Fernlight and Quillpad.";

std::string evalLower(std::string_view s)
{
    return text::lowercased(s);
}

bool evalContains(std::string_view text, std::string_view part)
{
    return evalLower(text).find(evalLower(part)) != std::string::npos;
}

class EvalRun : public std::enable_shared_from_this<EvalRun> {
public:
    EvalRun(const HarnessSetup& setup, ModelChoice tier, std::function<void(int)> finish)
        : m_out(*setup.out), m_engine(setup.makeEngine()), m_tier(tier),
          m_budget(ContextProfile::forModel(tier).briefBudgetChars), m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_engine->load(m_tier, [self = shared_from_this()](std::optional<std::string> error) {
            if (error) {
                self->m_out << "CTXEVAL: model load failed \xE2\x80\x94 " << *error << "\n";
                return self->end(2);
            }
            self->m_out << "== VELN CONTEXT EVAL \xE2\x80\x94 model " << toString(self->m_tier) << " ==\n\n";
            self->summarizeRange(0, 1, [self] { self->afterWatch(); });
        });
    }

private:
    // Summarises one screen, prints its line and judges its own checks.
    void summarize(std::size_t index, std::function<void()> then)
    {
        m_engine->summarize(evalScreens()[index], [self = shared_from_this(), index, then](std::string summary) {
            self->m_summaries[index] = summary;
            self->m_out << evalLabels()[index] << " SUMMARY: " << (summary.empty() ? "(empty)" : summary) << "\n\n"
                        << std::flush;
            self->judgeSummary(index);
            MainLoop::main().post(then);
        });
    }

    void check(std::string name, bool pass, std::string detail) { m_checks.push_back({std::move(name), pass, std::move(detail)}); }

    void judgeSummary(std::size_t index)
    {
        const std::string& s = m_summaries[index];
        const std::string friendName = evalLower(evalFriend);
        const std::string agent = evalLower(evalAgent);
        const std::string chat = evalLower(evalChatApp);
        switch (index) {
        case 0:
            check("email.topic-birthday", anyOf(s, {"birthday", "30", "turning 30"}), s);
            check("email.mentions-" + friendName, evalContains(s, evalFriend), s);
            check("email.replying-not-composing", anyOf(s, {"reply", "replying"}), s);
            {
                const std::string possessive = friendName + "'s birthday";
                const std::string curly = friendName + "\xE2\x80\x99s birthday";
                const std::string turning = friendName + " is turning";
                check("email.not-" + friendName + "s-birthday",
                      !anyOf(s, {possessive, curly, "her birthday", "her big birthday", "her 30th", turning,
                                 "treating herself", "herself"}),
                      s);
            }
            check("email.attributes-to-user",
                  anyOf(s, {"the user's", "the user\xE2\x80\x99s", "their"})
                      || !anyOf(s, {"her birthday", "her big birthday", "her 30th", "his "}),
                  s);
            break;
        case 1:
            check("watch.brand-" + evalLower(evalBrand), evalContains(s, evalBrand), s);
            check("watch.model-" + evalLower(evalModelLine), evalContains(s, evalModelLine), s);
            break;
        case 2:
            check(chat + ".project-" + evalLower(evalProject), evalContains(s, evalProject), s);
            check(chat + ".who-asked-" + evalLower(evalAsker), evalContains(s, evalAsker), s);
            check(chat + ".deadline", anyOf(s, {"thursday", "deadline", "status"}), s);
            m_checks.push_back(leakCheck(chat, s, evalScreens()[2]));
            break;
        case 3:
            check("stay.place-name", anyOf(s, {"lighthouse", evalTown}), s);
            check("stay.price-retained", anyOf(s, {"142", "568"}), s);
            m_checks.push_back(leakCheck("stay", s, evalScreens()[3]));
            break;
        case 4: {
            check("boiler.topic", evalContains(s, "boiler"), s);
            check("boiler.mentions-" + agent, evalContains(s, evalAgent), s);
            check("boiler.replying-not-composing", anyOf(s, {"reply", "replying"}), s);
            const std::string possessive = agent + "'s boiler";
            const std::string curly = agent + "\xE2\x80\x99s boiler";
            check("boiler.not-" + agent + "s-boiler",
                  !anyOf(s, {"his boiler", possessive, curly, "his radiators", "the landlord's boiler",
                             "landlord\xE2\x80\x99s boiler"}),
                  s);
            check("boiler.attributes-to-user",
                  anyOf(s, {"the user's", "the user\xE2\x80\x99s", "their"})
                      || !anyOf(s, {"his boiler", "his radiators", "her boiler"}),
                  s);
            m_checks.push_back(leakCheck("boiler", s, evalScreens()[4]));
            break;
        }
        case 5:
            check("news.topic-tidal", evalContains(s, "tidal"), s);
            check("news.entity-place", anyOf(s, {evalEstuary, evalCity}), s);
            m_checks.push_back(leakCheck("news", s, evalScreens()[5]));
            break;
        case 6:
            check("recipe.dish-lamb", evalContains(s, "lamb"), s);
            check("recipe.dish-detail", anyOf(s, {"harissa", "shoulder", "apricot"}), s);
            m_checks.push_back(leakCheck("recipe", s, evalScreens()[6]));
            break;
        default:
            // Screens 8 and 9 are judged together once both are summarised.
            break;
        }
    }

    // Step 3 and 4: the first chain, then the guards and the first two leak checks.
    void afterWatch()
    {
        const std::string& s1 = m_summaries[0];
        const std::string& s2 = m_summaries[1];
        const WallTime now = MainLoop::main().clock().wallNow();
        const std::vector<BehaviorEvent> events = {
            evalEvent(now, 30, BehaviorEvent::Kind::browserView, "eval.tempora",
                      "Corvane Deeps 300 Diver Automatic \xE2\x80\x94 Tempora Watches \xE2\x80\x94 tempora-watches.co.uk"),
            evalEvent(now, 28, BehaviorEvent::Kind::screen, "eval.tempora",
                      "The user is " + (s2.empty() ? "browsing the Corvane Deeps 300 at Tempora Watches" : s2)),
            evalEvent(now, 5, BehaviorEvent::Kind::browserView, "eval.fastpost",
                      "Re: Your big birthday \xE2\x80\x94 mail.fastpost.net"),
            evalEvent(now, 3, BehaviorEvent::Kind::screen, "eval.fastpost",
                      "The user is "
                          + (s1.empty() ? "replying to Maren, who asks about the user's 30th birthday" : s1)),
        };
        m_briefs[0] = compose(evalReply, events, "", now);
        m_out << "BRIEF: " << m_briefs[0] << "\n\n" << std::flush;
        check("brief.keeps-previous-page-" + evalLower(evalBrand), evalContains(m_briefs[0], evalBrand), m_briefs[0]);
        check("brief.keeps-current-screen-summary", anyOf(m_briefs[0], {"birthday", "30"}), m_briefs[0]);

        predict(evalReply, "writing an email in the browser", "", m_briefs[0], [self = shared_from_this()](std::string p1) {
            self->m_predictions[0] = p1;
            self->m_out << "PREDICTION after \"\xE2\x80\xA6treat myself to the\": " << (p1.empty() ? "(suppressed)" : p1)
                        << "\n\n" << std::flush;
            self->check("predict.surfaces-the-watch", self->evalContainsAny(p1, {evalBrand, evalModelLine}), p1);
            self->check("guard.rejects-shot-entity",
                        PredictionEngine::summaryLeaks("browsing the Rolex Submariner 126610 listed at \xC2\xA3" "11,500",
                                                       "Garden furniture sale: teak bench \xC2\xA3" "249, parasol "
                                                       "\xC2\xA3" "89, free delivery"),
                        "guard must fire on a parroted shot entity");
            self->check("guard.allows-genuine-entity",
                        !PredictionEngine::summaryLeaks("looking at the Corvane Deeps 300 diver at Tempora Watches",
                                                        evalLower(evalScreens()[1])),
                        "guard must NOT fire when the entity is really on screen (demo path)");
            self->m_checks.push_back(leakCheck("email", self->m_summaries[0], evalScreens()[0]));
            self->m_checks.push_back(leakCheck("watch", self->m_summaries[1], evalScreens()[1]));
            self->summarizeRange(2, 6, [self] { self->afterRecipe(); });
        });
    }

    void summarizeRange(std::size_t from, std::size_t to, std::function<void()> then)
    {
        if (from > to)
            return then();
        summarize(from, [self = shared_from_this(), from, to, then] { self->summarizeRange(from + 1, to, then); });
    }

    // Steps 10 to 12: screens 8 and 9, the second chain.
    void afterRecipe()
    {
        summarizeRange(7, 8, [self = shared_from_this()] {
            const std::string& s8 = self->m_summaries[7];
            const std::string& s9 = self->m_summaries[8];
            self->check("chain.notes-keeps-city", evalContains(s8, evalDestination), s8);
            self->check("chain.wa-mentions-" + evalLower(evalChatFriend), evalContains(s9, evalChatFriend), s9);
            self->check("chain.wa-keeps-question",
                        anyOf(s9, {"where", "off to", "asking", "going", "suitcase", "five-a-side"}), s9);
            self->m_checks.push_back(leakCheck("chain.notes", s8, evalScreens()[7]));
            self->m_checks.push_back(leakCheck("chain.wa", s9, evalScreens()[8]));

            const WallTime now = MainLoop::main().clock().wallNow();
            const std::vector<BehaviorEvent> events = {
                evalEvent(now, 40, BehaviorEvent::Kind::screen, "eval.notes",
                          "The user is " + (s8.empty() ? "looking at a packing list for Marrakech in Notes" : s8)),
                evalEvent(now, 6, BehaviorEvent::Kind::browserView, "eval.chatwave",
                          "ChatWave Web \xE2\x80\x94 Jonah Reid \xE2\x80\x94 web.chatwave.app"),
                evalEvent(now, 4, BehaviorEvent::Kind::screen, "eval.chatwave",
                          "The user is "
                              + (s9.empty() ? "chatting with Jonah, who asks where the user is off to" : s9)),
            };
            auto& b2 = self->m_briefs[1];
            b2 = self->compose(evalFlying, events, "", now);
            self->m_out << "CHAIN BRIEF: " << b2 << "\n\n" << std::flush;
            self->check("chain.brief-keeps-city", evalContains(b2, evalDestination), b2);
            self->check("chain.brief-keeps-current-question", anyOf(b2, {"where", "off to", evalChatFriend}), b2);
            self->m_checks.push_back(leakCheck("chain.brief", b2, evalScreens()[7] + " " + evalScreens()[8]));
            self->predict(evalFlying, "chatting in ChatWave Web in the browser", "", b2, [self](std::string p2) {
                self->m_predictions[1] = p2;
                self->m_out << "PREDICTION after \"\xE2\x80\xA6We're flying to\": " << (p2.empty() ? "(suppressed)" : p2)
                            << "\n\n" << std::flush;
                self->check("chain.predict-surfaces-city", evalContains(p2, evalDestination), p2);
                self->selfIntro();
            });
        });
    }

    // Steps 13 and 14.
    void selfIntro()
    {
        const WallTime now = MainLoop::main().clock().wallNow();
        auto& b3 = m_briefs[2];
        b3 = compose(evalIntro, {}, evalSelf, now);
        m_out << "SELF-INTRO BRIEF: " << b3 << "\n\n" << std::flush;
        check("selfintro.profile-in-brief", evalContains(b3, evalUser), b3);
        predict(evalIntro, "writing in a text editor", evalSelf, b3, [self = shared_from_this()](std::string p3) {
            self->m_predictions[2] = p3;
            self->m_out << "SELF-INTRO PREDICTION: " << (p3.empty() ? "(suppressed)" : p3) << "\n\n";
            self->check("selfintro.uses-real-name", evalContains(p3, evalUser), p3);
            self->report();
        });
    }

    void report()
    {
        int passed = 0;
        for (const auto& c : m_checks) {
            m_out << reportLine(c) << "\n";
            passed += c.pass ? 1 : 0;
        }
        m_out << "\n" << passed << "/" << m_checks.size() << " passed\n";
        end(passed == int(m_checks.size()) ? 0 : 1);
    }

    bool evalContainsAny(std::string_view text, std::initializer_list<std::string_view> parts) const
    {
        for (auto part : parts) {
            if (evalContains(text, part))
                return true;
        }
        return false;
    }

    static BehaviorEvent evalEvent(WallTime now, int secondsAgo, BehaviorEvent::Kind kind, std::string source,
                                   std::string text)
    {
        return BehaviorEvent{now - std::chrono::seconds(secondsAgo), kind, std::move(source), std::move(text)};
    }

    std::string compose(const std::string& typed, const std::vector<BehaviorEvent>& events, const std::string& profile,
                        WallTime now) const
    {
        return SituationComposer::compose(typed, events, profile, m_budget, now, ActivityKind::other, 2, 45);
    }

    void predict(const std::string& typed, const std::string& activity, const std::string& profile,
                 const std::string& brief, std::function<void(std::string)> done)
    {
        m_engine->clearCachedTokens();
        m_engine->resetContextMemory();
        m_engine->setActivity(activity);
        m_engine->setProfile(profile);
        m_engine->setContext(brief);
        m_engine->predict(TypingContext{typed, static_cast<std::int64_t>(text::utf16Length(typed)), "eval", "", false},
                          [done = std::move(done)](std::string prediction) {
                              MainLoop::main().post([done, prediction] { done(prediction); });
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
    std::unique_ptr<HarnessEngine> m_engine;
    ModelChoice m_tier;
    int m_budget = 0;
    std::array<std::string, 9> m_summaries;
    std::array<std::string, 3> m_briefs;
    std::array<std::string, 3> m_predictions;
    std::vector<Check> m_checks;
    std::function<void(int)> m_finish;
};

} // namespace

bool anyOf(std::string_view text, const std::vector<std::string_view>& options)
{
    const std::string lower = evalLower(text);
    for (auto option : options) {
        if (lower.find(evalLower(option)) != std::string::npos)
            return true;
    }
    return false;
}

Check leakCheck(const std::string& section, const std::string& summary, std::string_view screen)
{
    const std::string lowSummary = evalLower(summary);
    const std::string lowScreen = evalLower(screen);
    for (auto word : ScreenSummary::leakWords()) {
        if (lowSummary.find(word) != std::string::npos && lowScreen.find(word) == std::string::npos)
            return {section + ".no-shot-leak", false, "leaked '" + std::string(word) + "' \xE2\x86\x92 " + summary};
    }
    return {section + ".no-shot-leak", true, summary};
}

std::string reportLine(const Check& check)
{
    if (check.pass)
        return "PASS  " + check.name;
    return "FAIL  " + check.name + "  \xE2\x86\x90 " + text::graphemePrefix(check.detail, detailChars);
}

void run(const HarnessSetup& setup, std::function<void(int status)> finish)
{
    const std::string name = Environment::value("TARNO_CTXEVAL_MODEL").value_or("zuvo");
    const auto tier = modelChoiceFromString(name);
    if (!tier) {
        *setup.out << "CTXEVAL: unknown model '" << name << "'\n" << std::flush;
        return finish(2);
    }
    std::make_shared<EvalRun>(setup, *tier, std::move(finish))->start();
}

} // namespace veln::ContextEval
