// The evaluation's case files from any bytes: the prediction test suite's case file, the external
// evaluation corpus, the context-engine scenario file and the MLX benchmark's case file.
// Properties: a file that reads is written back (in the file's own shape) to one that reads to the
// same cases; every text that comes out is valid UTF-8; a refused case file says why; an external
// corpus keeps only cases with a prefix; a scenario file reads only with scenarios, and its checks
// never pass more than they count.
#include "FuzzTarget.h"

#include "base/Text.h"
#include "devtools/ContextTestHarness.h"
#include "devtools/MLXBench.h"
#include "eval/CaseGen.h"
#include "eval/EvalCorpus.h"
#include "eval/PredTestCase.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace veln::fuzz {

using Json = nlohmann::json;

// The case file as a developer would write it: every key of every case, the optional ones too.
std::string encodeSuite(const std::vector<PredTest::Case>& cases)
{
    using K = PredTest::Case::K;
    Json list = Json::array();
    for (const auto& c : cases) {
        Json teach = Json::array();
        for (const auto& t : c.teach)
            teach.push_back({{"word", t.word}, {"ctx", t.ctx}});
        Json events = Json::array();
        for (const auto& e : c.events) {
            Json event = {{"kind", e.kind}, {"text", e.text}};
            if (e.age)
                event["age"] = *e.age;
            events.push_back(std::move(event));
        }
        list.push_back({
            {std::string(toString(K::id)), c.id},
            {std::string(toString(K::category)), c.category},
            {std::string(toString(K::modality)), c.modality},
            {std::string(toString(K::profile)), c.profile},
            {std::string(toString(K::teach)), std::move(teach)},
            {std::string(toString(K::events)), std::move(events)},
            {std::string(toString(K::typed)), c.typed},
            {std::string(toString(K::expectAny)), c.expectAny},
            {std::string(toString(K::expectAbsent)), c.expectAbsent},
            {std::string(toString(K::reps)), c.reps},
        });
    }
    return Json({{"cases", std::move(list)}}).dump(2);
}

std::string encodeExternal(const std::vector<EvalCase>& cases)
{
    Json list = Json::array();
    for (const auto& c : cases)
        list.push_back({{"prefix", c.prefix}, {"category", c.category}, {"context", c.context}});
    return Json({{"cases", std::move(list)}}).dump();
}

bool allValidUtf8(const PredTest::Case& c)
{
    bool valid = text::isValidUtf8(c.id) && text::isValidUtf8(c.category) && text::isValidUtf8(c.modality)
                 && text::isValidUtf8(c.profile) && text::isValidUtf8(c.typed);
    for (const auto& t : c.teach)
        valid = valid && text::isValidUtf8(t.word) && text::isValidUtf8(t.ctx);
    for (const auto& e : c.events)
        valid = valid && text::isValidUtf8(e.kind) && text::isValidUtf8(e.text);
    for (const auto* list : {&c.expectAny, &c.expectAbsent}) {
        for (const auto& s : *list)
            valid = valid && text::isValidUtf8(s);
    }
    return valid;
}

std::string encodeScenarios(const std::vector<ContextTestHarness::Scenario>& scenarios)
{
    Json list = Json::array();
    for (const auto& scenario : scenarios) {
        Json events = Json::array();
        for (const auto& e : scenario.events) {
            Json event = {{"kind", e.kind}, {"text", e.text}};
            if (e.age)
                event["age"] = *e.age;
            events.push_back(std::move(event));
        }
        Json item = {{"name", scenario.name}, {"typed", scenario.typed}, {"events", std::move(events)}};
        const std::pair<const char*, const std::optional<std::string>*> optional[] = {
            {"profile", &scenario.profile}, {"expect", &scenario.expect},
            {"expectAbsent", &scenario.expectAbsent}, {"goal", &scenario.goal}};
        for (const auto& [key, value] : optional) {
            if (*value)
                item[key] = **value;
        }
        list.push_back(std::move(item));
    }
    return Json({{"scenarios", std::move(list)}}).dump();
}

bool sameScenarios(const std::vector<ContextTestHarness::Scenario>& a, const std::vector<ContextTestHarness::Scenario>& b)
{
    const auto sameEvents = [](const auto& x, const auto& y) {
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& e, const auto& f) {
                   return e.kind == f.kind && e.text == f.text && e.age == f.age;
               });
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](const auto& x, const auto& y) {
               return x.name == y.name && x.profile == y.profile && x.typed == y.typed && x.expect == y.expect
                      && x.expectAbsent == y.expectAbsent && x.goal == y.goal && sameEvents(x.events, y.events);
           });
}

std::string encodeBench(const MLXBench::Suite& suite)
{
    Json list = Json::array();
    for (const auto& c : suite.cases) {
        Json events = Json::array();
        for (const auto& e : c.events)
            events.push_back({{"kind", e.kind}, {"text", e.text}});
        list.push_back({{"id", c.id}, {"modality", c.modality}, {"typed", c.typed}, {"profile", c.profile},
                        {"events", std::move(events)}});
    }
    return Json({{"cases", std::move(list)}}).dump();
}

bool sameBench(const MLXBench::Suite& a, const MLXBench::Suite& b)
{
    return a.cases.size() == b.cases.size()
           && std::equal(a.cases.begin(), a.cases.end(), b.cases.begin(), [](const auto& x, const auto& y) {
                  return x.id == y.id && x.modality == y.modality && x.typed == y.typed && x.profile == y.profile
                         && x.events.size() == y.events.size()
                         && std::equal(x.events.begin(), x.events.end(), y.events.begin(),
                                       [](const auto& e, const auto& f) { return e.kind == f.kind && e.text == f.text; });
              });
}

std::vector<std::string> seeds()
{
    // Cases of every kind the suite's generator makes, and the head of the built-in evaluation list.
    std::vector<PredTest::Case> cases;
    for (auto set : {CaseGen::grounding(), CaseGen::completions(), CaseGen::leaks()}) {
        for (std::size_t i = 0; i < set.size() && i < 3; ++i)
            cases.push_back(set[i]);
    }
    // One event without an age, which the file allows.
    if (!cases.empty() && !cases.front().events.empty())
        cases.front().events.front().age.reset();
    const auto& builtIn = EvalCorpus::cases();
    const std::vector<EvalCase> external(builtIn.begin(), builtIn.begin() + std::min<std::size_t>(6, builtIn.size()));
    const auto& builtInScenarios = ContextTestHarness::builtin();
    const std::vector<ContextTestHarness::Scenario> scenarios(
        builtInScenarios.begin(), builtInScenarios.begin() + std::min<std::size_t>(3, builtInScenarios.size()));
    MLXBench::Suite bench;
    for (const auto& c : cases)
        bench.cases.push_back({c.id, c.modality, c.typed, c.profile, {{"clipboard", c.typed}}});
    return {
        encodeSuite(cases),
        encodeExternal(external),
        encodeScenarios(scenarios),
        encodeBench(bench),
        R"({"cases":[{"id":"min","typed":"Hello "}]})",
        R"({"cases":[{"prefix":"See you on ","context":""},{"prefix":""},{"category":"x"}]})",
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string_view bytes = fuzz::asText(data, size);

    std::string problem;
    if (const auto suite = PredTest::decodeSuite(bytes, &problem)) {
        for (const auto& c : suite->cases) {
            VELN_FUZZ_CHECK(c.reps >= 0);
            VELN_FUZZ_CHECK(fuzz::allValidUtf8(c));
        }
        std::string again;
        const auto reread = PredTest::decodeSuite(fuzz::encodeSuite(suite->cases), &again);
        VELN_FUZZ_CHECK(reread.has_value());
        VELN_FUZZ_CHECK(reread->cases == suite->cases);
    } else {
        VELN_FUZZ_CHECK(!problem.empty());
    }

    if (const auto cases = EvalCorpus::parseExternal(bytes)) {
        VELN_FUZZ_CHECK(!cases->empty());
        for (const auto& c : *cases) {
            VELN_FUZZ_CHECK(!c.prefix.empty());
            VELN_FUZZ_CHECK(text::isValidUtf8(c.prefix) && text::isValidUtf8(c.category)
                            && text::isValidUtf8(c.context));
            VELN_FUZZ_CHECK(c.profile.empty());
        }
        const auto reread = EvalCorpus::parseExternal(fuzz::encodeExternal(*cases));
        VELN_FUZZ_CHECK(reread.has_value());
        VELN_FUZZ_CHECK(*reread == *cases);
    }

    if (const auto scenarios = ContextTestHarness::decodeScenarios(bytes)) {
        VELN_FUZZ_CHECK(!scenarios->empty());
        for (const auto& scenario : *scenarios) {
            int passed = 0;
            int total = 0;
            (void)ContextTestHarness::judge(scenario, scenario.typed, scenario.expect.value_or(scenario.name), passed, total);
            VELN_FUZZ_CHECK(passed >= 0 && passed <= total);
        }
        const auto reread = ContextTestHarness::decodeScenarios(fuzz::encodeScenarios(*scenarios));
        VELN_FUZZ_CHECK(reread.has_value());
        VELN_FUZZ_CHECK(fuzz::sameScenarios(*reread, *scenarios));
    }

    if (const auto bench = MLXBench::decode(bytes)) {
        for (const auto& c : bench->cases)
            VELN_FUZZ_CHECK(text::isValidUtf8(MLXBench::contextOf(c)));
        const auto reread = MLXBench::decode(fuzz::encodeBench(*bench));
        VELN_FUZZ_CHECK(reread.has_value());
        VELN_FUZZ_CHECK(fuzz::sameBench(*reread, *bench));
    }
    return 0;
}
