#include "eval/Pass20.h"

#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/ContextProfile.h"
#include "eval/CasePipeline.h"
#include "eval/ProgressMeter.h"
#include "eval/ScratchFolder.h"

#include <memory>
#include <optional>

namespace veln::Pass20 {

namespace {

const char* const kPass20NoTierDefault = "qwen3bBase";
const char* const kPass20EmDash = "\xE2\x80\x94";

Case acceptanceCase(std::string name, std::vector<std::pair<std::string, std::string>> teach, std::string profile,
                    std::vector<std::tuple<std::string, std::string, double>> events, std::string typed,
                    std::string expect, std::vector<std::string> alts = {})
{
    return Case{std::move(name), std::move(teach), std::move(profile), std::move(events),
                std::move(typed), std::move(expect), std::move(alts), 5};
}

std::vector<Case> makeCases()
{
    // The user is Maren, a product manager at Lumenfold in Leeds; her colleague is Idris.
    const std::string watchPage =
        "Halden Seamark Diver 300, stainless steel, 42mm \xE2\x80\x94 \xC2\xA3" "1,150 \xE2\x80\x94 haldenwatches.com/seamark-diver-300";
    return {
        acceptanceCase("signoff-kind-regards", {{"Maren", "Kind regards,"}}, "", {}, "Kind regards, ", "maren"),
        acceptanceCase("signoff-many-thanks", {{"Maren", "Many thanks,"}}, "", {}, "Many thanks, ", "maren"),
        acceptanceCase("signoff-all-the-best", {{"Maren", "All the best,"}}, "", {}, "All the best, ", "maren"),
        acceptanceCase("habit-questions", {{"questions", "if you have any"}}, "", {}, "Let me know if you have any ",
                       "questions"),
        acceptanceCase("habit-moment", {{"moment", "be there in a"}}, "", {}, "I'll be there in a ", "moment"),
        acceptanceCase("habit-company", {{"Lumenfold", "these days I work at"}}, "", {}, "These days I work at ",
                       "lumenfold"),
        acceptanceCase("habit-colleague", {{"Idris", "I'll check with my colleague"}}, "", {},
                       "I'll check with my colleague ", "idris"),
        acceptanceCase("habit-place", {{"Leeds", "our office is based in"}}, "", {}, "Our office is based in ", "leeds"),
        acceptanceCase("identity-name", {}, "I'm Maren, a product manager at Lumenfold.", {}, "Hi there, my name is ",
                       "maren"),
        acceptanceCase("complete-document", {}, "", {}, "Please see the attached docu", "ment"),
        acceptanceCase("complete-tomorrow", {}, "", {}, "I will send it over tomor", "row"),
        acceptanceCase("ground-halden", {}, "",
                       {{"browserView", watchPage, 90}, {"appFocus", "Chatting in Messages", 4}},
                       "I've made up my mind, I'm going to buy the ", "halden"),
        acceptanceCase("ground-putter", {}, "",
                       {{"browserView",
                         "Corvane Tern 2 putter, 34 inch \xE2\x80\x94 \xC2\xA3" "229 \xE2\x80\x94 fairwaygolf.co.uk/putters/corvane-tern-2",
                         8},
                        {"appFocus", "Writing in TextEdit", 2}},
                       "I'm looking to buy a new putter, I've decided on the ", "corvane", {"tern"}),
        acceptanceCase("ground-halden-clipboard", {}, "",
                       {{"clipboard", "Halden Seamark Diver 300", 15},
                        {"intent",
                         "About to reference what was just copied from the browser: \"Halden Seamark Diver 300\"", 3}},
                       "thinking about getting the ", "halden"),
        acceptanceCase("ground-seamark", {}, "",
                       {{"browserView", "Halden Seamark Diver 300 \xE2\x80\x94 haldenwatches.com/seamark-diver-300", 8},
                        {"appFocus", "Chatting in Messages", 3}},
                       "I've chosen the Halden Seamark, so I'm ordering the ", "diver", {"300"}),
        acceptanceCase("collocation-back", {}, "", {}, "Thanks so much for getting ", "back", {"in touch"}),
        acceptanceCase("collocation-touch", {}, "", {{"appFocus", "Writing an email in Mail", 2}},
                       "I just wanted to get in ", "touch"),
        acceptanceCase("collocation-from", {}, "", {}, "I look forward to hearing ", "from"),
        acceptanceCase("collocation-attached", {}, "",
                       {{"appFocus", "Writing an email in Mail", 2},
                        {"docContext", "Attaching Q3-report.pdf, the quarterly report", 3}},
                       "Please find ", "attached"),
        acceptanceCase("collocation-possible", {}, "", {}, "Could you send it over as soon as ", "possible"),
    };
}

std::string targetsOf(const Case& c)
{
    std::string joined = c.expect;
    for (const auto& alt : c.alts)
        joined += " / " + alt;
    return joined;
}

class Pass20Run : public std::enable_shared_from_this<Pass20Run> {
public:
    Pass20Run(HarnessSetup setup, std::function<void(std::int32_t)> onDone)
        : m_setup(std::move(setup)), m_onDone(std::move(onDone))
    {
    }

    void start()
    {
        m_engine = m_setup.makeEngine();
        const std::string name = Environment::value("TARNO_PASS20_MODEL").value_or(kPass20NoTierDefault);
        const auto tier = modelChoiceFromString(name);
        if (!tier) {
            out() << "PASS20: unknown model '" << name << "'\n";
            return end(kStatusCannotStart);
        }
        m_engine->load(*tier, [self = shared_from_this(), tier = *tier](std::optional<std::string> error) {
            if (error) {
                self->out() << "PASS20: model load failed " << kPass20EmDash << " " << *error << "\n";
                return self->end(kStatusCannotStart);
            }
            self->startCases(tier);
        });
    }

private:
    std::ostream& out() { return *m_setup.out; }
    std::ostream& err() { return *m_setup.err; }

    void startCases(ModelChoice tier)
    {
        m_budget = ContextProfile::forModel(tier).briefBudgetChars;
        std::string problem;
        auto scratch = ScratchFolder::create("veln-pass20-", &problem);
        if (!scratch) {
            out() << "PASS20: " << problem << "\n";
            return end(kStatusCannotStart);
        }
        m_scratch.emplace(std::move(*scratch));
        out() << "\n== TARNO PASS20 " << kPass20EmDash << " model " << toString(tier) << " \xC2\xB7 " << cases().size()
              << " cases ==\n\n" << std::flush;
        m_progress = std::make_unique<ProgressMeter>("PASS20", cases().size(), err(), MainLoop::main().clock());
        nextCase();
    }

    void nextCase()
    {
        if (m_index >= cases().size())
            return finish();
        const Case& c = cases()[m_index];
        CasePipeline::Input input;
        input.teach = c.teach;
        input.reps = c.reps;
        input.profile = c.profile;
        for (const auto& [kind, text, age] : c.events)
            input.events.push_back(CasePipeline::EventSpec{kind, text, age});
        input.typed = c.typed;
        CasePipeline::run(*m_engine, input, m_budget, m_scratch->path(), "pass20-",
                          [self = shared_from_this()](CasePipeline::Outcome outcome) { self->record(std::move(outcome)); });
    }

    void record(CasePipeline::Outcome outcome)
    {
        const Case& c = cases()[m_index];
        const bool passed = passes(c, outcome.shown);
        m_passed += passed ? 1 : 0;
        out() << block(c, passed, outcome.shown, outcome.src, outcome.brief) << std::flush;
        m_progress->advance();
        ++m_index;
        MainLoop::main().post([self = shared_from_this()] { self->nextCase(); });
    }

    void finish()
    {
        out() << "== PASS20: " << m_passed << "/" << cases().size() << " ==\n\n";
        end(m_passed == cases().size() ? kStatusPassed : kStatusFailed);
    }

    void end(std::int32_t status)
    {
        m_scratch.reset();
        out() << std::flush;
        err() << std::flush;
        if (auto onDone = std::exchange(m_onDone, nullptr))
            onDone(status);
    }

    HarnessSetup m_setup;
    std::function<void(std::int32_t)> m_onDone;
    std::unique_ptr<HarnessEngine> m_engine;
    std::optional<ScratchFolder> m_scratch;
    std::unique_ptr<ProgressMeter> m_progress;
    std::size_t m_index = 0;
    std::size_t m_passed = 0;
    int m_budget = 0;
};

} // namespace

const std::vector<Case>& cases()
{
    static const std::vector<Case> list = makeCases();
    return list;
}

void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone)
{
    std::make_shared<Pass20Run>(std::move(setup), std::move(onDone))->start();
}

bool passes(const Case& c, const std::string& shown)
{
    if (shown.empty())
        return false;
    const std::string low = text::lowercased(shown);
    if (low.find(text::lowercased(c.expect)) != std::string::npos)
        return true;
    for (const auto& alt : c.alts) {
        if (low.find(text::lowercased(alt)) != std::string::npos)
            return true;
    }
    return false;
}

std::string block(const Case& c, bool passed, const std::string& shown, const std::string& src,
                  const std::string& brief)
{
    std::string b = std::string(passed ? "PASS" : "FAIL") + " \xC2\xB7 " + c.name + "\n";
    b += "  typed:  " + c.typed + "\n";
    b += "  want:   ~" + targetsOf(c) + "   got[" + src + "]: " + (shown.empty() ? "(suppressed)" : shown) + "\n";
    if (!passed)
        b += "  brief:  " + (brief.empty() ? std::string("(none)") : brief) + "\n";
    b += "\n";
    return b;
}

} // namespace veln::Pass20
