#include "eval/PredTestCase.h"

#include "eval/EventAge.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace veln::PredTest {

namespace {

using Json = nlohmann::json;

// Reads the values of one case; the first problem is kept and later reads answer defaults.
class CaseReader {
public:
    explicit CaseReader(std::string where) : m_where(std::move(where)) {}

    bool failed() const { return m_problem.has_value(); }
    const std::string& problem() const { return *m_problem; }
    void setWhere(std::string where) { m_where = std::move(where); }
    void fail(const std::string& what)
    {
        if (!m_problem)
            m_problem = m_where + ": " + what;
    }

    // A null counts as a missing key, as for an optional value in the file.
    static const Json* member(const Json& object, std::string_view key)
    {
        const auto it = object.find(std::string(key));
        return it == object.end() || it->is_null() ? nullptr : &*it;
    }

    std::string requiredString(const Json& object, std::string_view key)
    {
        const Json* value = member(object, key);
        if (!value)
            fail("\"" + std::string(key) + "\" is missing");
        else if (!value->is_string())
            fail("\"" + std::string(key) + "\" must be a string");
        return value && value->is_string() ? value->get<std::string>() : std::string();
    }

    std::string optionalString(const Json& object, Case::K key, std::string fallback)
    {
        const Json* value = member(object, toString(key));
        if (!value)
            return fallback;
        if (!value->is_string()) {
            fail("\"" + std::string(toString(key)) + "\" must be a string");
            return fallback;
        }
        return value->get<std::string>();
    }

    std::vector<std::string> stringList(const Json& object, Case::K key)
    {
        std::vector<std::string> list;
        const Json* value = member(object, toString(key));
        if (!value)
            return list;
        const auto isString = [](const Json& element) { return element.is_string(); };
        if (!value->is_array() || !std::all_of(value->begin(), value->end(), isString)) {
            fail("\"" + std::string(toString(key)) + "\" must be a list of strings");
            return list;
        }
        for (const auto& element : *value)
            list.push_back(element.get<std::string>());
        return list;
    }

    // The objects of a list value; none (and a failure) when it is anything else.
    std::vector<const Json*> objects(const Json& object, Case::K key)
    {
        std::vector<const Json*> list;
        const Json* value = member(object, toString(key));
        if (!value)
            return list;
        const auto isObject = [](const Json& element) { return element.is_object(); };
        if (!value->is_array() || !std::all_of(value->begin(), value->end(), isObject)) {
            fail("\"" + std::string(toString(key)) + "\" must be a list of objects");
            return list;
        }
        for (const auto& element : *value)
            list.push_back(&element);
        return list;
    }

    std::optional<double> age(const Json& event)
    {
        const Json* value = member(event, "age");
        if (!value)
            return std::nullopt;
        if (!value->is_number()) {
            fail("an event's \"age\" must be a number");
            return std::nullopt;
        }
        const double seconds = value->get<double>();
        if (!EventAge::inRange(seconds)) {
            fail(EventAge::outOfRangeProblem());
            return std::nullopt;
        }
        return seconds;
    }

    int repetitions(const Json& object)
    {
        constexpr int kDefaultReps = 5;
        const Json* value = member(object, toString(Case::K::reps));
        if (!value)
            return kDefaultReps;
        const bool whole = value->is_number_integer()
                           || (value->is_number_float() && std::trunc(value->get<double>()) == value->get<double>());
        if (!whole) {
            fail("\"reps\" must be a whole number");
            return 0;
        }
        const double number = value->is_number_unsigned() ? static_cast<double>(value->get<std::uint64_t>())
                                                           : value->get<double>();
        // The suite cannot teach a negative number of times; such a file is refused, not guessed at.
        if (number < 0) {
            fail("\"reps\" must be 0 or more");
            return 0;
        }
        if (number > std::numeric_limits<int>::max()) {
            fail("\"reps\" is too large");
            return 0;
        }
        return static_cast<int>(number);
    }

private:
    std::string m_where;
    std::optional<std::string> m_problem;
};

std::optional<Case> decodeCase(const Json& object, std::size_t index, std::string* error)
{
    CaseReader r("case " + std::to_string(index + 1));
    if (!object.is_object()) {
        r.fail("must be an object");
    } else {
        Case c;
        c.id = r.requiredString(object, toString(Case::K::id));
        if (!r.failed())
            r.setWhere("case " + std::to_string(index + 1) + " (\"" + c.id + "\")");
        c.category = r.optionalString(object, Case::K::category, "uncategorized");
        c.modality = r.optionalString(object, Case::K::modality, "none");
        c.profile = r.optionalString(object, Case::K::profile, "");
        for (const Json* pair : r.objects(object, Case::K::teach))
            c.teach.push_back(Teach{r.requiredString(*pair, "word"), r.requiredString(*pair, "ctx")});
        for (const Json* event : r.objects(object, Case::K::events))
            c.events.push_back(Ev{r.requiredString(*event, "kind"), r.requiredString(*event, "text"), r.age(*event)});
        c.typed = r.requiredString(object, toString(Case::K::typed));
        c.expectAny = r.stringList(object, Case::K::expectAny);
        c.expectAbsent = r.stringList(object, Case::K::expectAbsent);
        c.reps = r.repetitions(object);
        if (!r.failed())
            return c;
    }
    if (error)
        *error = r.problem();
    return std::nullopt;
}

} // namespace

std::string_view toString(Case::K key)
{
    switch (key) {
    case Case::K::id:
        return "id";
    case Case::K::category:
        return "category";
    case Case::K::modality:
        return "modality";
    case Case::K::profile:
        return "profile";
    case Case::K::teach:
        return "teach";
    case Case::K::events:
        return "events";
    case Case::K::typed:
        return "typed";
    case Case::K::expectAny:
        return "expectAny";
    case Case::K::expectAbsent:
        return "expectAbsent";
    case Case::K::reps:
        return "reps";
    }
    return "";
}

std::optional<Suite> decodeSuite(std::string_view bytes, std::string* error)
{
    const auto fail = [&](std::string reason) -> std::optional<Suite> {
        if (error)
            *error = std::move(reason);
        return std::nullopt;
    };
    const Json root = Json::parse(bytes, nullptr, false);
    if (root.is_discarded())
        return fail("the file is not valid JSON");
    if (!root.is_object())
        return fail("the file must hold one object");
    const auto list = root.find("cases");
    if (list == root.end() || list->is_null())
        return fail("\"cases\" is missing");
    if (!list->is_array())
        return fail("\"cases\" must be a list");
    Suite suite;
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::string problem;
        auto c = decodeCase((*list)[i], i, &problem);
        if (!c)
            return fail(problem);
        suite.cases.push_back(std::move(*c));
    }
    return suite;
}

} // namespace veln::PredTest
