#include "eval/EvalCorpus.h"

#include "base/Json.h"
#include "base/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace veln {
namespace {

// The categories in list order with their totals over the whole list.
const std::vector<std::pair<std::string, int>> kCategoryCounts = {
    {"email-open", 8},     {"email-followup", 6}, {"email-reply", 7},    {"email-schedule", 6},
    {"email-status", 5},   {"email-apology", 3},  {"email-intro", 3},    {"email-signoff", 4},
    {"chat-dm", 9},        {"chat-question", 3},  {"chat-nudge", 2},     {"chat-standup", 4},
    {"text-plans", 5},     {"text-reply", 4},     {"text-logistics", 3}, {"text-family", 4},
    {"shop-plain", 5},     {"shop-review", 2},    {"shop-product", 6},   {"topic-plain", 4},
    {"news-article", 3},   {"topic-website", 1},  {"context-report", 4}, {"context-meeting", 3},
    {"context-listing", 2}, {"reply-agree", 2},   {"reply-disagree", 1}, {"reply-question", 1},
    {"reply-offer", 1},    {"reply-thanks", 1},   {"list-shopping", 1},  {"list-todo", 2},
    {"list-agenda", 1},    {"list-packing", 1},   {"list-groceries", 1}, {"list-features", 1},
    {"tech-comment", 3},   {"tech-commit", 3},    {"tech-pr", 3},        {"tech-docs", 1},
    {"tech-error", 1},     {"work-brief", 1},     {"work-proposal", 1},  {"work-feedback", 2},
    {"work-1on1", 1},      {"work-okr", 1},       {"work-retro", 2},     {"clause-boundary", 5},
    {"profile-email", 2},  {"profile-chat", 1},   {"profile-reply", 1},  {"profile-status", 1},
    {"profile-text", 1},   {"profile-signoff", 1}, {"profile-intro", 1},
};

const std::vector<std::string> kOneMoreEach = {"email-open", "email-reply", "chat-dm",   "text-plans",
                                               "shop-plain", "topic-plain", "reply-agree", "list-todo",
                                               "tech-pr",    "work-feedback", "context-report", "context-meeting"};

TEST(EvalCorpusTest, CategoriesCountsAndOrder)
{
    const auto& cases = EvalCorpus::cases();
    ASSERT_EQ(cases.size(), 151u);
    ASSERT_EQ(kCategoryCounts.size(), 55u);

    std::map<std::string, int> counts;
    for (const auto& c : cases)
        ++counts[c.category];
    for (const auto& [category, count] : kCategoryCounts) {
        SCOPED_TRACE(category);
        EXPECT_EQ(counts[category], count);
    }
    EXPECT_EQ(counts.size(), kCategoryCounts.size());

    // Cases 1 to 139 run through the categories in list order, each once as a block.
    std::vector<std::string> blocks;
    for (std::size_t i = 0; i < 139; ++i) {
        if (blocks.empty() || blocks.back() != cases[i].category)
            blocks.push_back(cases[i].category);
    }
    ASSERT_EQ(blocks.size(), kCategoryCounts.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], kCategoryCounts[i].first);
    for (std::size_t i = 0; i < kOneMoreEach.size(); ++i)
        EXPECT_EQ(cases[139 + i].category, kOneMoreEach[i]);
}

TEST(EvalCorpusTest, PrefixesContextsAndProfilesHaveTheirShape)
{
    const std::set<std::string> contextCategories = {"shop-product",   "news-article",    "topic-website",
                                                     "context-report", "context-meeting", "context-listing"};
    int withContext = 0;
    int withProfile = 0;
    int withLineFeeds = 0;
    std::map<std::string, int> profileUses;
    for (const auto& c : EvalCorpus::cases()) {
        SCOPED_TRACE(c.prefix);
        const auto length = text::graphemeCount(c.prefix);
        EXPECT_GE(length, 16u);
        EXPECT_LE(length, 60u);
        EXPECT_TRUE(c.prefix.ends_with(" "));
        if (std::count(c.prefix.begin(), c.prefix.end(), '\n') > 0) {
            ++withLineFeeds;
            EXPECT_EQ(std::count(c.prefix.begin(), c.prefix.end(), '\n'), 2);
            EXPECT_EQ(c.category, "list-todo");
        }
        EXPECT_EQ(!c.context.empty(), contextCategories.contains(c.category));
        if (!c.context.empty()) {
            ++withContext;
            EXPECT_GE(text::graphemeCount(c.context), 103u);
            EXPECT_LE(text::graphemeCount(c.context), 138u);
            EXPECT_TRUE(c.profile.empty());
        }
        EXPECT_EQ(!c.profile.empty(), c.category.starts_with("profile-"));
        if (!c.profile.empty()) {
            ++withProfile;
            ++profileUses[c.profile];
        }
    }
    EXPECT_EQ(withContext, 19);
    EXPECT_EQ(withProfile, 8);
    EXPECT_EQ(withLineFeeds, 1);
    ASSERT_EQ(profileUses.size(), 2u);
    EXPECT_GE(profileUses[std::string(EvalCorpus::kDesignerProfile)], 2);
    EXPECT_GE(profileUses[std::string(EvalCorpus::kManagerProfile)], 2);
}

TEST(EvalCorpusTest, RepresentativeCasesAreThereAsWritten)
{
    struct Row {
        std::string category;
        std::string prefix;
        std::string context;
        std::string profile;
    };
    const std::vector<Row> rows = {
        {"email-followup", "Just following up on my previous email about ", "", ""},
        {"email-status", "Quick update: the migration is ", "", ""},
        {"chat-dm", "hey, quick one \xE2\x80\x94 do you know if ", "", ""},
        {"chat-standup", "yesterday I wrapped up the auth flow, today I'm ", "", ""},
        {"text-logistics", "can you pick up some milk on your way ", "", ""},
        {"topic-website", "scrolling the docs and it says ",
         "Docs: the API rate limit is 100 requests per minute per key. Exceeding it returns HTTP 429 with a "
         "Retry-After header.",
         ""},
        {"context-report", "Following the Q3 numbers, ",
         "Q3 revenue up 18% YoY to \xC2\xA3" "4.2M. Churn dropped to 2.1%. New enterprise logos: 7. CAC payback now 11 "
         "months, down from 14.",
         ""},
        {"list-shopping", "Shopping list: eggs, milk, bread, ", "", ""},
        {"tech-commit", "fix: prevent crash when ", "", ""},
        {"clause-boundary", "Thanks again for all your help. ", "", ""},
        {"profile-reply", "Good catch on that edge case, let's ", "", std::string(EvalCorpus::kManagerProfile)},
    };
    const auto& cases = EvalCorpus::cases();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prefix);
        EXPECT_NE(std::find(cases.begin(), cases.end(), EvalCase{row.category, row.prefix, row.context, row.profile}),
                  cases.end());
    }

    std::vector<std::string> comments;
    std::vector<std::string> commits;
    for (const auto& c : cases) {
        if (c.category == "tech-comment")
            comments.push_back(c.prefix.substr(0, 2));
        if (c.category == "tech-commit")
            commits.push_back(c.prefix.substr(0, c.prefix.find(':') + 1));
    }
    std::sort(comments.begin(), comments.end());
    EXPECT_EQ(comments, (std::vector<std::string>{"# ", "//", "//"}));
    std::sort(commits.begin(), commits.end());
    EXPECT_EQ(commits, (std::vector<std::string>{"feat:", "fix:", "refactor:"}));
}

TEST(EvalCorpusTest, ExternalFile)
{
    // A case whose extra member nests `levels` lists, inside the three levels around it.
    auto nested = [](std::size_t levels) {
        return R"({"cases":[{"prefix":"Hi ","extra":)" + std::string(levels, '[') + std::string(levels, ']') + "}]}";
    };
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::vector<EvalCase>> expected;
    };
    const Case cases[] = {
        {"two usable cases, one empty prefix skipped",
         R"({"cases":[{"prefix":"Hi "},{"prefix":""},{"prefix":"Bye ","category":"x","context":"c"}]})",
         std::vector<EvalCase>{{"external", "Hi ", "", ""}, {"x", "Bye ", "c", ""}}},
        {"a number as category, null as context", R"({"cases":[{"prefix":"Hi ","category":7,"context":null}]})",
         std::vector<EvalCase>{{"external", "Hi ", "", ""}}},
        {"a profile is not read", R"({"cases":[{"prefix":"Hi ","profile":"me"}],"other":1})",
         std::vector<EvalCase>{{"external", "Hi ", "", ""}}},
        {"spaces count as a prefix, kept untrimmed", R"({"cases":[{"prefix":"   "}]})",
         std::vector<EvalCase>{{"external", "   ", "", ""}}},
        {"a prefix of another type is skipped", R"({"cases":[{"prefix":3},{"prefix":"ok "}]})",
         std::vector<EvalCase>{{"external", "ok ", "", ""}}},
        {"one string element spoils the list", R"({"cases":[{"prefix":"Hi "},"oops"]})", std::nullopt},
        {"no usable case", R"({"cases":[{"prefix":""},{"category":"x"}]})", std::nullopt},
        {"an empty list", R"({"cases":[]})", std::nullopt},
        {"cases is not a list", R"({"cases":{"prefix":"Hi "}})", std::nullopt},
        {"no cases key", R"({"items":[]})", std::nullopt},
        {"a top-level list", R"([{"prefix":"Hi "}])", std::nullopt},
        {"a fragment", R"("Hi ")", std::nullopt},
        {"broken JSON", R"({"cases":[)", std::nullopt},
        {"invalid UTF-8", "{\"cases\":[{\"prefix\":\"\xFF \"}]}", std::nullopt},
        {"nesting at the reader's limit", nested(Json::maxDepth - 3), std::vector<EvalCase>{{"external", "Hi ", "", ""}}},
        {"nesting one level deeper is refused", nested(Json::maxDepth - 2), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EvalCorpus::parseExternal(c.json), c.expected);
    }
}

} // namespace
} // namespace veln
