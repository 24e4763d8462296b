#include "base/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

TEST(JsonTest, ParseAnswersNothingInsteadOfThrowing)
{
    struct Case { const char* name; std::string text; bool parses; };
    const std::vector<Case> cases = {
        {"object", R"({"a": [1, 2.5, "x", true, null]})", true},
        {"scalar", "42", true},
        {"byte order mark", "\xEF\xBB\xBF[1]", true},
        {"escaped quote and bracket in a string", R"({"a": "\"[[[{"})", true},
        {"empty", "", false},
        {"only spaces", "   ", false},
        {"truncated", R"({"a": [1, 2)", false},
        {"trailing garbage", "[1] x", false},
        {"trailing comma", "[1,]", false},
        {"ill-formed utf-8 in a string", "{\"a\": \"\xFF\"}", false},
        {"lone surrogate escape", R"(["\ud800"])", false},
        {"number out of range", "1e999", false},
        {"nan is not json", "NaN", false},
        {"deep nesting is refused", std::string(Json::maxDepth + 1, '[') + std::string(Json::maxDepth + 1, ']'), false},
        {"nesting at the limit", std::string(Json::maxDepth, '[') + std::string(Json::maxDepth, ']'), true},
        {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Json::parse(c.text).has_value(), c.parses);
    }
    EXPECT_EQ(Json::parse(R"({"a": [1, 2]})")->at("a").size(), 2u);
}

TEST(JsonTest, DumpReplacesIllFormedUtf8AndRoundTrips)
{
    nlohmann::json value = {{"ocr", "caf\xC3\xA9 \xFF\xFE ok"}, {"n", 3}};
    std::string out;
    ASSERT_NO_THROW(out = Json::dump(value));
    EXPECT_EQ(out, "{\"n\":3,\"ocr\":\"caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD ok\"}");
    auto back = Json::parse(out);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Json::stringAt(*back, "ocr"), "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD ok");
    EXPECT_EQ(Json::dump(nlohmann::json::array({1}), 2), "[\n  1\n]");
    // Non-ASCII stays as UTF-8 rather than \u escapes, so files stay readable.
    EXPECT_EQ(Json::dump("\xE2\x82\xAC"), "\"\xE2\x82\xAC\"");
}

TEST(JsonTest, TypedGettersFallBackOnMissingOrWrongKind)
{
    const auto doc = *Json::parse(R"({
        "s": "text", "i": -7, "u": 18446744073709551615, "f": 2.0, "half": 2.5, "big": 1e30,
        "b": true, "arr": ["x", 1, "y"], "obj": {}
    })");
    struct Case { const char* key; std::string str; std::int64_t integer; double real; bool boolean; };
    const std::vector<Case> cases = {
        {"s", "text", 99, -1.0, false},
        {"i", "fb", -7, -7.0, false},
        {"u", "fb", 99, 18446744073709551615.0, false},
        {"f", "fb", 2, 2.0, false},
        {"half", "fb", 99, 2.5, false},
        {"big", "fb", 99, 1e30, false},
        {"b", "fb", 99, -1.0, true},
        {"arr", "fb", 99, -1.0, false},
        {"obj", "fb", 99, -1.0, false},
        {"missing", "fb", 99, -1.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Json::stringAt(doc, c.key, "fb"), c.key == std::string("s") ? "text" : "fb");
        EXPECT_EQ(Json::intAt(doc, c.key, 99), c.integer);
        EXPECT_DOUBLE_EQ(Json::doubleAt(doc, c.key, -1.0), c.real);
        EXPECT_EQ(Json::boolAt(doc, c.key, false), c.boolean);
    }
    EXPECT_EQ(Json::stringsAt(doc, "arr"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(Json::stringsAt(doc, "s").empty());

    // Not an object at all: every getter answers its fallback.
    const nlohmann::json array = nlohmann::json::array({1, 2});
    EXPECT_EQ(Json::find(array, "0"), nullptr);
    EXPECT_EQ(Json::intAt(array, "0", 5), 5);
    EXPECT_TRUE(Json::boolAt(nlohmann::json(), "x", true));
}

} // namespace
} // namespace veln
