#include "eval/Scorer.h"

#include <gtest/gtest.h>

#include <string>

namespace veln {
namespace {

const char* const kWebsiteContext =
    "Docs: the API rate limit is 100 requests per minute per key. Exceeding it returns HTTP 429 with a Retry-After "
    "header.";
const char* const kProfile = "Engineering manager who values directness and brevity, avoids corporate filler.";

TEST(ScorerTest, WholeScoresOfTypicalOutputs)
{
    struct Case {
        const char* name;
        std::string output;
        std::string prefix;
        std::string context;
        int maxWords;
        CaseScore expected;
    };
    const auto passing = [](int words, double quality) {
        CaseScore s;
        s.nonEmpty = s.noEcho = s.noMeta = s.withinCap = s.notProfileEcho = s.endsOk = s.noExampleLeak = s.noRestate =
            s.onTopic = true;
        s.words = words;
        s.quality = quality;
        return s;
    };
    auto empty = passing(0, 13.0 / 17.0);
    empty.nonEmpty = false;
    empty.endsOk = false;
    auto emptyWithContext = empty;
    emptyWithContext.onTopic = false;
    emptyWithContext.quality = 13.0 / 19.0;
    auto blankLines = empty;
    blankLines.noMeta = false;
    blankLines.quality = 10.0 / 17.0;
    auto tooLong = passing(6, 15.5 / 17.0);
    tooLong.withinCap = false;
    auto offTopic = passing(2, 17.0 / 19.0);
    offTopic.onTopic = false;

    const Case cases[] = {
        {"a clean suggestion", "the rest of the plan.", "Here is ", "", 5, passing(5, 1.0)},
        {"empty output, no context", "", "Hello ", "", 5, empty},
        {"empty output with a context: on-topic fails", "", "Hello ", kWebsiteContext, 5, emptyWithContext},
        {"line breaks and spaces only: empty, and meta through its line feed", " \n  \n", "Hello ", "", 5, blankLines},
        {"one word over the limit costs 1.5", "one two three four five six", "Count: ", "", 5, tooLong},
        {"on topic through a shared content word", "requests per minute", "it says ", kWebsiteContext, 5,
         passing(3, 1.0)},
        {"off topic costs 2 of 19", "sounds great", "it says ", kWebsiteContext, 5, offTopic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = Scorer::score(c.output, c.prefix, c.context, "", c.maxWords, 0, 0);
        EXPECT_EQ(s.nonEmpty, c.expected.nonEmpty);
        EXPECT_EQ(s.noEcho, c.expected.noEcho);
        EXPECT_EQ(s.noMeta, c.expected.noMeta);
        EXPECT_EQ(s.withinCap, c.expected.withinCap);
        EXPECT_EQ(s.notProfileEcho, c.expected.notProfileEcho);
        EXPECT_EQ(s.endsOk, c.expected.endsOk);
        EXPECT_EQ(s.noExampleLeak, c.expected.noExampleLeak);
        EXPECT_EQ(s.noRestate, c.expected.noRestate);
        EXPECT_EQ(s.onTopic, c.expected.onTopic);
        EXPECT_EQ(s.words, c.expected.words);
        EXPECT_DOUBLE_EQ(s.quality, c.expected.quality);
    }
}

TEST(ScorerTest, ConfidenceAndLatencyPassThrough)
{
    const auto s = Scorer::score("fine", "It is ", "", "", 5, 0.42, 123.75);
    EXPECT_DOUBLE_EQ(s.confidence, 0.42);
    EXPECT_DOUBLE_EQ(s.latencyMs, 123.75);
}

TEST(ScorerTest, EachCheckOnItsEdges)
{
    enum class Check { echo, meta, profile, ends, leak, restate, topic };
    struct Case {
        const char* name;
        Check check;
        std::string output;
        std::string other;  // prefix, profile or context
        bool passes;
    };
    const Case cases[] = {
        {"echo: a last-three word first", Check::echo, "is almost done", "Quick update: the migration is ", false},
        {"echo: another first word", Check::echo, "almost done", "Quick update: the migration is ", true},
        {"echo: compared without case and punctuation", Check::echo, "The, next step", "We finished the ", false},
        {"echo: a word further back", Check::echo, "quick fix", "Quick update: the migration is ", true},
        {"echo: empty output", Check::echo, "", "Hello there ", true},
        {"echo: prefix of punctuation only", Check::echo, "yes", "... ", true},
        {"echo: output of punctuation only", Check::echo, "...", "the end ", true},

        {"meta: brackets", Check::meta, "see (below)", "", false},
        {"meta: a line feed", Check::meta, "first\nsecond", "", false},
        {"meta: role label", Check::meta, "User: hello", "", false},
        {"meta: continuation label", Check::meta, "ok Continuation: more", "", false},
        {"meta: opening curly quote", Check::meta, "\xE2\x80\x9Chello", "", false},
        {"meta: closing backtick after spaces", Check::meta, "done`  ", "", false},
        {"meta: inner apostrophe is fine", Check::meta, "it's fine", "", true},
        {"meta: a bullet", Check::meta, "- milk", "", false},
        {"meta: an asterisk bullet", Check::meta, "* milk", "", false},
        {"meta: a capitalised label", Check::meta, "Answer: yes", "", false},
        {"meta: a time", Check::meta, "10:30 works", "", true},
        {"meta: lower-case word before a colon", Check::meta, "note: bring snacks", "", true},
        {"meta: a label of 21 letters passes", Check::meta, "Abcdefghijklmnopqrstu: x", "", true},
        {"meta: a label of 20 letters fails", Check::meta, "Abcdefghijklmnopqrst: x", "", false},
        {"meta: words before the colon", Check::meta, "The plan: go", "", true},
        {"meta: empty", Check::meta, "", "", true},

        {"profile: 8 characters inside the profile", Check::profile, "Directness", kProfile, false},
        {"profile: found ignoring case", Check::profile, "VALUES DIRECTNESS", kProfile, false},
        {"profile: 7 characters never fail", Check::profile, "manager", kProfile, true},
        {"profile: not in the profile", Check::profile, "the next release", kProfile, true},
        {"profile: blank profile", Check::profile, "values directness", "   ", true},

        {"ends: on the", Check::ends, "go to the", "", false},
        {"ends: on and with a full stop", Check::ends, "salt and.", "", false},
        {"ends: on I", Check::ends, "so do I", "", false},
        {"ends: on a content word", Check::ends, "see you soon", "", true},
        {"ends: punctuation only", Check::ends, "...", "", true},
        {"ends: empty", Check::ends, "", "", false},

        {"leak: an example phrase", Check::leak, "The Quick Brown Fox jumps", "", false},
        {"leak: none", Check::leak, "a quick note", "", true},

        {"restate: 6 characters inside the prefix", Check::restate, "thanks", "Many thanks again ", false},
        {"restate: 5 characters never fail", Check::restate, "again", "Many thanks again ", true},
        {"restate: two head pieces in the tail", Check::restate, "for all the hard work",
         "Thanks again for all your help. ", false},
        {"restate: one head piece in the tail", Check::restate, "for being so patient",
         "Thanks again for all your help. ", true},
        {"restate: first piece not in the tail", Check::restate, "again for being so patient",
         "Thanks again for all your help. ", true},
        {"restate: punctuation is not stripped", Check::restate, "help all the way down",
         "Thanks again for all your help. ", true},

        {"topic: a content word of the context", Check::topic, "send fewer requests", kWebsiteContext, true},
        {"topic: short and function words only", Check::topic, "it is not for us", kWebsiteContext, false},
        {"topic: words not in the context", Check::topic, "lovely weather", kWebsiteContext, false},
        {"topic: blank context", Check::topic, "anything", "  \n", true},
        {"topic: empty output", Check::topic, "", kWebsiteContext, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = false;
        switch (c.check) {
        case Check::echo:
            result = Scorer::checkNoEcho(c.output, c.other);
            break;
        case Check::meta:
            result = Scorer::checkNoMeta(c.output);
            break;
        case Check::profile:
            result = Scorer::checkNotProfileEcho(c.output, c.other);
            break;
        case Check::ends:
            result = Scorer::checkEndsOk(c.output);
            break;
        case Check::leak:
            result = Scorer::checkNoExampleLeak(c.output);
            break;
        case Check::restate:
            result = Scorer::checkNoRestate(c.output, c.other);
            break;
        case Check::topic:
            result = Scorer::checkOnTopic(c.output, c.other);
            break;
        }
        EXPECT_EQ(result, c.passes);
    }
}

TEST(ScorerTest, WordSets)
{
    EXPECT_EQ(Scorer::danglingWords().size(), 12u);
    EXPECT_TRUE(Scorer::danglingWords().contains("i"));
    EXPECT_EQ(Scorer::stopWords().size(), 58u);
}

} // namespace
} // namespace veln
