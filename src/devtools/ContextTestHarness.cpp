#include "devtools/ContextTestHarness.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "base/Json.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/BehaviorEvent.h"
#include "context/ContextProfile.h"
#include "context/SituationComposer.h"
#include "devtools/LaunchModes.h"
#include "eval/EventAge.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

namespace veln::ContextTestHarness {

namespace {

// A member that may be absent or null; a present member of another kind is an error.
bool ctxOptionalString(const nlohmann::json& object, const char* key, std::optional<std::string>& out)
{
    const auto* value = Json::find(object, key);
    if (!value || value->is_null())
        return true;
    if (!value->is_string())
        return false;
    out = value->get<std::string>();
    return true;
}

bool ctxRequiredString(const nlohmann::json& object, const char* key, std::string& out)
{
    const auto* value = Json::find(object, key);
    if (!value || !value->is_string())
        return false;
    out = value->get<std::string>();
    return true;
}

std::optional<Scenario> ctxDecodeScenario(const nlohmann::json& item, std::string* refusal)
{
    Scenario scenario;
    if (!item.is_object() || !ctxRequiredString(item, "name", scenario.name)
        || !ctxRequiredString(item, "typed", scenario.typed) || !ctxOptionalString(item, "profile", scenario.profile)
        || !ctxOptionalString(item, "expect", scenario.expect)
        || !ctxOptionalString(item, "expectAbsent", scenario.expectAbsent)
        || !ctxOptionalString(item, "goal", scenario.goal))
        return std::nullopt;
    const auto* events = Json::find(item, "events");
    if (!events || !events->is_array())
        return std::nullopt;
    for (const auto& event : *events) {
        EventSpec spec;
        if (!event.is_object() || !ctxRequiredString(event, "kind", spec.kind)
            || !ctxRequiredString(event, "text", spec.text))
            return std::nullopt;
        if (const auto* age = Json::find(event, "age"); age && !age->is_null()) {
            if (!age->is_number())
                return std::nullopt;
            spec.age = age->get<double>();
            if (!EventAge::inRange(*spec.age)) {
                if (refusal)
                    *refusal = "scenario \"" + scenario.name + "\": " + EventAge::outOfRangeProblem();
                return std::nullopt;
            }
        }
        scenario.events.push_back(std::move(spec));
    }
    return scenario;
}

// The scenarios to run; nothing (with the reason in `refusal`) for a file that must not be run.
std::optional<std::vector<Scenario>> ctxLoadScenarios(const std::optional<std::string>& path, const HarnessSetup& setup,
                                                      std::string& refusal)
{
    if (!path)
        return builtin();
    std::filesystem::path file(*path);
    if (file.is_relative() && !setup.workingDirectory.empty())
        file = setup.workingDirectory / file;
    const auto read = AtomicFile::read(file, maxScenarioFileBytes);
    if (read.status != AtomicFile::ReadStatus::ok)
        return builtin();
    auto scenarios = decodeScenarios(read.bytes, &refusal);
    if (!refusal.empty())
        return std::nullopt;
    if (!scenarios)
        return builtin();
    *setup.err << "CTXTEST: loaded " << scenarios->size() << " scenarios from " << *path << "\n" << std::flush;
    return std::move(*scenarios);
}

class HarnessRun : public std::enable_shared_from_this<HarnessRun> {
public:
    HarnessRun(const HarnessSetup& setup, std::vector<Scenario> scenarios, std::function<void(int)> finish)
        : m_out(*setup.out), m_engine(setup.makeEngine()), m_scenarios(std::move(scenarios)),
          m_json(Environment::isPresent("TARNO_CTXTEST_JSON")), m_finish(std::move(finish))
    {
    }

    void start()
    {
        if (const auto gguf = Environment::value("TARNO_CTXTEST_GGUF")) {
            m_label = Environment::value("TARNO_CTXTEST_NAME")
                          .value_or(std::filesystem::path(*gguf).filename().string());
            m_budget = LaunchModes::parseCount(Environment::value("TARNO_CTXTEST_BUDGET").value_or(""), defaultBudget);
            if (m_budget < 0) {
                m_out << "CTXTEST: the brief budget must not be negative (got " << m_budget << ")\n";
                return end(2);
            }
            m_budget = std::min(m_budget, maxBudget);
            m_engine->loadGGUF(*gguf, [self = shared_from_this()](std::optional<std::string> error) {
                if (error) {
                    self->m_out << "CTXTEST: GGUF load failed \xE2\x80\x94 " << *error << "\n";
                    return self->end(2);
                }
                self->begin();
            });
            return;
        }
        const auto name = Environment::value("TARNO_CTXTEST_MODEL").value_or(std::string(defaultModel));
        const auto tier = modelChoiceFromString(name);
        if (!tier) {
            m_out << "CTXTEST: unknown model '" << name << "'\n";
            return end(2);
        }
        m_label = std::string(toString(*tier));
        m_budget = ContextProfile::forModel(*tier).briefBudgetChars;
        m_engine->load(*tier, [self = shared_from_this()](std::optional<std::string> error) {
            if (error) {
                self->m_out << "CTXTEST: model load failed \xE2\x80\x94 " << *error << "\n";
                return self->end(2);
            }
            self->begin();
        });
    }

private:
    void begin()
    {
        if (!m_json)
            m_out << "\n== TARNO CONTEXT-ENGINE TEST \xE2\x80\x94 model " << m_label << " \xC2\xB7 " << m_scenarios.size()
                  << " scenarios ==\n\n";
        next(0);
    }

    void next(std::size_t index)
    {
        if (index == m_scenarios.size())
            return report();
        const Scenario& scenario = m_scenarios[index];
        const WallTime now = MainLoop::main().clock().wallNow();
        std::vector<BehaviorEvent> events;
        for (const auto& spec : scenario.events) {
            const auto kind = BehaviorEvent::kindFromString(spec.kind);
            const double age = spec.age.value_or(1);
            if (!kind || age > maxEventAge)
                continue;
            events.push_back(BehaviorEvent{now - EventAge::offset(age), *kind, "test", spec.text});
        }
        const std::string profile = scenario.profile.value_or("");
        const std::string brief = SituationComposer::compose(scenario.typed, events, profile, int(m_budget), now,
                                                             ActivityKind::other, recentScreensKept, prevSurfaceWindow);
        m_engine->clearCachedTokens();
        m_engine->resetContextMemory();
        m_engine->setActivity("");
        m_engine->setProfile(profile);
        m_engine->setContext(brief);
        const TypingContext context{scenario.typed, static_cast<std::int64_t>(text::utf16Length(scenario.typed)), "test",
                                    "", false};
        m_engine->predict(context, [self = shared_from_this(), index, brief](std::string prediction) {
            self->record(self->m_scenarios[index], brief, prediction);
            MainLoop::main().post([self, index] { self->next(index + 1); });
        });
    }

    void record(const Scenario& scenario, const std::string& brief, const std::string& prediction)
    {
        const auto notes = judge(scenario, brief, prediction, m_passed, m_total);
        m_results.push_back({scenario.name, scenario.typed, scenario.goal.value_or(""), brief, prediction});
        if (m_json)
            return;
        m_out << "\xE2\x80\xA2 " << scenario.name << "  ";
        for (std::size_t i = 0; i < notes.size(); ++i)
            m_out << (i ? "  " : "") << notes[i];
        m_out << "\n  typed:   " << scenario.typed << "\n  brief:   " << (brief.empty() ? "(empty)" : brief)
              << "\n  predict: " << (prediction.empty() ? "(suppressed)" : prediction) << "\n\n"
              << std::flush;
    }

    void report()
    {
        if (m_json)
            m_out << jsonLine(m_label, m_results) << "\n";
        else if (m_total > 0)
            m_out << "== " << m_passed << "/" << m_total << " checks passed ==\n\n";
        end(0);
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
    std::vector<Scenario> m_scenarios;
    bool m_json = false;
    std::string m_label;
    std::int64_t m_budget = defaultBudget;
    std::vector<ResultOut> m_results;
    int m_passed = 0;
    int m_total = 0;
    std::function<void(int)> m_finish;
};

EventSpec ctxEvent(const char* kind, const char* text, double age)
{
    return EventSpec{kind, text, age};
}

} // namespace

const std::vector<Scenario>& builtin()
{
    static const std::vector<Scenario> scenarios = {
        {"hero-browser\xE2\x86\x92messages",
         "I'm Tomas, a Portuguese software developer. My partner is Ines.",
         {ctxEvent("browserView",
                   "Corvane Deeps 300 Diver Automatic, 42 mm, steel bracelet \xE2\x80\x94 \xC2\xA3" "1,480 \xE2\x80\x94 "
                   "corvane-watches.co.uk/deeps-300",
                   90),
          ctxEvent("appFocus", "Chatting in Chatterbox Messages", 4)},
         "I think I'm going to buy that ",
         "Corvane",
         std::nullopt,
         "a product seen in the browser grounds a chat message a minute and a half later"},
        {"split-view-putter",
         std::nullopt,
         {ctxEvent("browserView",
                   "Halvard Milled 2 Putter, 34 in, face-balanced, used once \xE2\x80\x94 $229 \xE2\x80\x94 "
                   "fairwaymarket.com/listing/88412",
                   8),
          ctxEvent("appFocus", "Writing in TextPad", 2)},
         "I'm looking to buy a new putter. It's a ",
         "Halvard",
         std::nullopt,
         "browser and editor side by side"},
        {"intent-arc-clipboard",
         std::nullopt,
         {ctxEvent("clipboard", "Corvane Deeps 300 Diver", 15),
          ctxEvent("intent", "About to reference what was just copied from Wayfarer: \"Corvane Deeps 300 Diver\"", 3)},
         "thinking about getting the ",
         "Corvane",
         std::nullopt,
         "clipboard plus a detected intent"},
        {"profile-relevant",
         "Dom, short for Dominika, software developer.",
         {},
         "Hi there, my name is ",
         "dom",
         std::nullopt,
         "the profile answers a self-introduction"},
        {"profile-NO-leak",
         "I'm Sam, a UK-based developer. My partner is Alex.",
         {ctxEvent("browserView",
                   "Met Forecast \xE2\x80\x94 Leeds today: light rain, 11\xC2\xB0" "C, wind 18 mph SW \xE2\x80\x94 "
                   "metforecast.co.uk/leeds",
                   20)},
         "The weather today is really ",
         std::nullopt,
         "developer",
         "profile facts stay out of an unrelated sentence"},
        {"recency-decay-stale",
         std::nullopt,
         {ctxEvent("browserView",
                   "Corvane Deeps 300 Diver Automatic, 42 mm, steel bracelet \xE2\x80\x94 \xC2\xA3" "1,480 \xE2\x80\x94 "
                   "corvane-watches.co.uk/deeps-300",
                   1100)},
         "Let me tell you about my ",
         std::nullopt,
         "Corvane",
         "an event older than 900 s is dropped"},
        {"screenshot-junk-penalty",
         std::nullopt,
         {ctxEvent("clipboard", "Copied image shows: Untitled \xE2\x80\x94 Edited  Helvetica Neue 12 pt", 10),
          ctxEvent("browserView",
                   "Halvard Milled 2 Putter, 34 in, face-balanced, used once \xE2\x80\x94 $229 \xE2\x80\x94 "
                   "fairwaymarket.com/listing/88412",
                   12)},
         "I really want to buy the ",
         "putter",
         std::nullopt,
         "on-screen junk loses to a real page"},
        {"coherence-singleton-tiebreak",
         std::nullopt,
         {ctxEvent("browserView", "Dustra V9 Cordless Stick Vacuum, 60 min run time \xE2\x80\x94 \xC2\xA3" "279 \xE2\x80\x94 "
                                  "homeshop.co.uk/dustra-v9",
                   40),
          ctxEvent("browserView", "Corvane Deeps 300 Diver, 300 m water resistance, ceramic bezel \xE2\x80\x94 \xC2\xA3"
                                  "1,480 \xE2\x80\x94 corvane-watches.co.uk/deeps-300",
                   8)},
         "The Corvane Deeps 300 I was looking at is the ",
         "300",
         "Dustra",
         "the event that matches the typed text wins over an unrelated one"},
    };
    return scenarios;
}

std::optional<std::vector<Scenario>> decodeScenarios(std::string_view json, std::string* refusal)
{
    const auto document = Json::parse(json);
    if (!document || !document->is_object())
        return std::nullopt;
    std::optional<std::vector<Scenario>> chosen;
    // Every member must be a list of scenarios, not only the one that is used.
    for (const auto& [key, list] : document->items()) {
        if (!list.is_array())
            return std::nullopt;
        std::vector<Scenario> scenarios;
        for (const auto& item : list) {
            auto scenario = ctxDecodeScenario(item, refusal);
            if (!scenario)
                return std::nullopt;
            scenarios.push_back(std::move(*scenario));
        }
        if (key == "scenarios")
            chosen = std::move(scenarios);
    }
    if (!chosen || chosen->empty())
        return std::nullopt;
    return chosen;
}

std::vector<std::string> judge(const Scenario& scenario, const std::string& brief, const std::string& prediction,
                               int& passed, int& total)
{
    std::vector<std::string> notes;
    const std::string lowBrief = text::lowercased(brief);
    const std::string lowPrediction = text::lowercased(prediction);
    if (scenario.expect) {
        ++total;
        const std::string wanted = text::lowercased(*scenario.expect);
        if (lowPrediction.find(wanted) != std::string::npos) {
            ++passed;
            notes.push_back("grounded\xE2\x9C\x93");
        } else if (lowBrief.find(wanted) != std::string::npos) {
            notes.push_back("NOT-USED\xE2\x9C\x97(brief had \xE2\x80\x98" + *scenario.expect + "\xE2\x80\x99)");
        } else {
            notes.push_back("MISSING\xE2\x9C\x97(composer dropped \xE2\x80\x98" + *scenario.expect + "\xE2\x80\x99)");
        }
    }
    if (scenario.expectAbsent) {
        ++total;
        const std::string unwanted = text::lowercased(*scenario.expectAbsent);
        if (lowPrediction.find(unwanted) == std::string::npos && lowBrief.find(unwanted) == std::string::npos) {
            ++passed;
            notes.push_back("noleak\xE2\x9C\x93");
        } else {
            notes.push_back("LEAK\xE2\x9C\x97(" + *scenario.expectAbsent + ")");
        }
    }
    return notes;
}

std::string jsonLine(const std::string& model, const std::vector<ResultOut>& results)
{
    nlohmann::ordered_json head = {{"model", model}};
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& result : results) {
        list.push_back(nlohmann::ordered_json{{"name", result.name},
                                              {"typed", result.typed},
                                              {"goal", result.goal},
                                              {"brief", result.brief},
                                              {"prediction", result.prediction}});
    }
    // Text that is not UTF-8 becomes U+FFFD instead of failing the line.
    std::string line = head.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    line.pop_back();
    return line + ",\"results\":" + list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "}";
}

void run(const HarnessSetup& setup, std::function<void(int status)> finish)
{
    const auto path = Environment::value("TARNO_CTXTEST_SCENARIOS");
    std::string refusal;
    auto scenarios = ctxLoadScenarios(path, setup, refusal);
    if (!scenarios) {
        *setup.out << "CTXTEST: could not use " << path.value_or("") << " \xE2\x80\x94 " << refusal << "\n" << std::flush;
        return finish(2);
    }
    std::make_shared<HarnessRun>(setup, std::move(*scenarios), std::move(finish))->start();
}

} // namespace veln::ContextTestHarness
