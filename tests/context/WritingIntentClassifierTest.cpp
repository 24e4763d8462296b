#include "context/WritingIntentClassifier.h"
#include "base/Text.h"
#include "context/ContextText.h"
#include "context/WritingIntentTriggers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace veln {
namespace {

using Scores = std::map<WritingIntent, double>;

TEST(WritingIntentTriggersTest, ListsHoldTheirTriggers)
{
    namespace T = WritingIntentTriggers;
    struct Case {
        const char* name;
        const T::List& list;
        std::size_t size;
    };
    const Case cases[] = {
        {"selfIntroduction", T::selfIntroduction(), 44},
        {"messageReply", T::messageReply(), 33},
        {"creativeFiction", T::creativeFiction(), 37},
        {"referenceWriting", T::referenceWriting(), 24},
        {"formFilling", T::formFilling(), 20},
        {"searchQuery", T::searchQuery(), 18},
        {"noteTaking", T::noteTaking(), 19},
        {"technicalWriting", T::technicalWriting(), 27},
        {"transactional", T::transactional(), 34},
        {"selfIntroductionNegatives", T::selfIntroductionNegatives(), 21},
        {"messageReplyNegatives", T::messageReplyNegatives(), 4},
        {"creativeFictionNegatives", T::creativeFictionNegatives(), 7},
        {"referenceWritingNegatives", T::referenceWritingNegatives(), 2},
        {"formFillingNegatives", T::formFillingNegatives(), 2},
        {"searchQueryNegatives", T::searchQueryNegatives(), 3},
        {"noteTakingNegatives", T::noteTakingNegatives(), 3},
        {"technicalWritingNegatives", T::technicalWritingNegatives(), 2},
        {"transactionalNegatives", T::transactionalNegatives(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.list.size(), c.size);
        for (const IntentTrigger& trigger : c.list) {
            SCOPED_TRACE(trigger.needle);
            EXPECT_GE(trigger.weight, 0.5);
            EXPECT_LE(trigger.weight, 3.0);
            EXPECT_EQ(trigger.needle.empty(), trigger.position == IntentTrigger::Position::openQuote);
            for (char ch : trigger.needle)
                EXPECT_FALSE(std::isupper(static_cast<unsigned char>(ch)));
        }
    }

    std::size_t positives = 0;
    std::size_t negatives = 0;
    for (WritingIntent intent : allWritingIntents) {
        positives += T::positives(intent).size();
        negatives += T::negatives(intent).size();
    }
    EXPECT_EQ(positives, 256u);
    EXPECT_EQ(negatives, 46u);
    EXPECT_TRUE(T::positives(WritingIntent::generalProse).empty());
    EXPECT_TRUE(T::negatives(WritingIntent::generalProse).empty());
}

TEST(WritingIntentClassifierTest, DecisionsAndConfidence)
{
    const std::string filler(420, 'x');
    struct Case {
        const char* name;
        std::string left;
        ActivityKind activity;
        WritingIntent intent;
        Scores scores;
        double confidence;
    };
    const Case cases[] = {
        {"empty text, unknown app", "", ActivityKind::other, WritingIntent::generalProse, {}, 0},
        {"empty text in mail gets the typical bonus", "", ActivityKind::mail, WritingIntent::messageReply,
         {{WritingIntent::messageReply, 0.5}}, 0.5 / 3},
        {"code editor with no trigger", "x = 1", ActivityKind::codeEditor, WritingIntent::technicalWriting,
         {{WritingIntent::technicalWriting, 0.5}}, 0.5 / 3},
        {"spreadsheet bonus", "", ActivityKind::spreadsheet, WritingIntent::formFilling,
         {{WritingIntent::formFilling, 0.5}}, 0.5 / 3},
        {"my name is", "My name is", ActivityKind::other, WritingIntent::selfIntroduction,
         {{WritingIntent::selfIntroduction, 2.0}}, 2.0 / 3},
        {"my name is and one space", "My name is ", ActivityKind::other, WritingIntent::selfIntroduction,
         {{WritingIntent::selfIntroduction, 2.0}}, 2.0 / 3},
        {"my name is and two spaces", "My name is  ", ActivityKind::other, WritingIntent::generalProse, {}, 0},
        {"upper case is lowered", "MY NAME IS", ActivityKind::other, WritingIntent::selfIntroduction,
         {{WritingIntent::selfIntroduction, 2.0}}, 2.0 / 3},
        {"inside an opening curly quote", "\u201CMy name is", ActivityKind::other, WritingIntent::creativeFiction,
         {{WritingIntent::creativeFiction, 3.8}}, 1.0},
        {"inside a straight quote", "\"My name is", ActivityKind::other, WritingIntent::creativeFiction,
         {{WritingIntent::creativeFiction, 3.8}}, 1.0},
        {"hi and a space is not a greeting yet", "Hi ", ActivityKind::other, WritingIntent::generalProse, {}, 0},
        {"hi there", "Hi there", ActivityKind::other, WritingIntent::messageReply,
         {{WritingIntent::messageReply, 1.2}}, 1.2 / 3},
        {"greeting on an earlier line is not leading", "Hi there\nthe weather", ActivityKind::other,
         WritingIntent::generalProse, {}, 0},
        {"thanks and a line break never trails", "Many thanks,\n", ActivityKind::other, WritingIntent::generalProse, {}, 0},
        {"dear in mail", "Dear Sam,", ActivityKind::mail, WritingIntent::messageReply,
         {{WritingIntent::messageReply, 1.9}}, 1.9 / 3},
        {"form label", "Full name:", ActivityKind::other, WritingIntent::formFilling,
         {{WritingIntent::formFilling, 3.0}}, 1.0},
        {"contains within the last 400 characters", "according to the map " + std::string(100, 'x'),
         ActivityKind::other, WritingIntent::referenceWriting, {{WritingIntent::referenceWriting, 1.6}}, 1.6 / 3},
        {"contains further back does not count", "according to the map " + filler, ActivityKind::other,
         WritingIntent::generalProse, {}, 0},
        {"document head keeps its weight however long", "Once upon a time " + filler + filler, ActivityKind::other,
         WritingIntent::creativeFiction, {{WritingIntent::creativeFiction, 3.0}}, 1.0},
        {"counter-triggers keep other intents out", "def fix: something", ActivityKind::other,
         WritingIntent::technicalWriting, {{WritingIntent::technicalWriting, 1.6}}, 1.6 / 3},
        {"two trailing needles add up", "I'm flying to", ActivityKind::other, WritingIntent::transactional,
         {{WritingIntent::transactional, 2.6}}, 2.6 / 3},
        {"search with site filter", "how to bake site:example.com", ActivityKind::browser, WritingIntent::searchQuery,
         {{WritingIntent::searchQuery, 3.6}}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WritingIntentDecision decision = WritingIntentClassifier::classify(c.left, "", c.activity);
        EXPECT_EQ(toString(decision.intent), toString(c.intent));
        ASSERT_EQ(decision.scores.size(), c.scores.size());
        for (const auto& [intent, score] : c.scores) {
            SCOPED_TRACE(std::string(toString(intent)));
            ASSERT_TRUE(decision.scores.contains(intent));
            EXPECT_NEAR(decision.scores.at(intent), score, 1e-9);
        }
        EXPECT_NEAR(decision.confidence, c.confidence, 1e-9);
    }
}

// Equal best scores resolve to the intent declared first, at confidence 0.
TEST(WritingIntentClassifierTest, TieGoesToTheFirstDeclaredIntent)
{
    // messageReply ("circling back", 1.4) and searchQuery (trailing "near me", 1.4).
    WritingIntentDecision decision = WritingIntentClassifier::classify("circling back near me", "", ActivityKind::other);
    ASSERT_EQ(decision.scores.size(), 2u);
    EXPECT_DOUBLE_EQ(decision.scores.at(WritingIntent::messageReply), decision.scores.at(WritingIntent::searchQuery));
    EXPECT_EQ(decision.intent, WritingIntent::messageReply);
    EXPECT_EQ(decision.confidence, 0.0);
}

TEST(WritingIntentClassifierTest, RecentDocumentReplacesTheTextForDocumentTests)
{
    auto withDoc = WritingIntentClassifier::classify("and then", "", ActivityKind::other,
                                                     std::string("Once upon a time there was a fox"));
    EXPECT_EQ(withDoc.intent, WritingIntent::creativeFiction);
    EXPECT_NEAR(withDoc.scores.at(WritingIntent::creativeFiction), 3.0, 1e-9);

    // Leading and trailing tests still read the text before the caret.
    auto leading = WritingIntentClassifier::classify("Dear Ann", "", ActivityKind::other, std::string("notes"));
    EXPECT_EQ(leading.intent, WritingIntent::messageReply);
}

TEST(WritingIntentClassifierTest, OpenQuoteFollowsTheCurrentLine)
{
    struct Case {
        const char* name;
        const char* line;
        bool open;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"straight quote opens", "\"hello", true},
        {"straight quote pair closes", "\"hello\" she", false},
        {"third straight quote opens again", "\"a\" \"b", true},
        {"curly left opens", "\u201Chello", true},
        {"curly right closes", "\u201Chello\u201D", false},
        {"curly right alone stays closed", "\u201D", false},
        {"curly left twice stays open", "\u201Ca \u201Cb", true},
        {"quote with a combining mark is another character", "\"\u0301abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WritingIntentClassifier::hasOpenQuote(c.line), c.open);
    }
    // Only the current line counts.
    auto decision = WritingIntentClassifier::classify("\"She left.\nThe door", "", ActivityKind::other);
    EXPECT_FALSE(decision.scores.contains(WritingIntent::creativeFiction));
}

// A long current line is read only where the triggers look (its start, its end, its quotes): the
// decision must be the one the short line with the same start and end gives.
TEST(WritingIntentClassifierTest, ALongLineDecidesLikeItsStartAndEnd)
{
    std::string middle;
    while (middle.size() < 100000)
        middle += "\u2014 \u0434\u043B\u0438\u043D\u043D\u0430\u044F \u0441\u0442\u0440\u043E\u043A\u0430 \u2014 ";
    struct Case {
        const char* name;
        std::string start;
        std::string end;
    };
    const Case cases[] = {
        {"greeting at the start", "  Dear Ann, ", "see you soon"},
        {"quote left open in the middle", "She said \"", "and then"},
        {"curly quotes closed", "\u201Cfine\u201D ", "\u201Cnext\u201D"},
        {"search words", "how to ", "fix a bike"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shortLine = c.start + "x " + c.end;
        const std::string longLine = c.start + middle + "x " + c.end;
        EXPECT_EQ(WritingIntentClassifier::hasOpenQuote(longLine),
                  WritingIntentClassifier::hasOpenQuote(c.start + c.end));
        const auto fromShort = WritingIntentClassifier::classify(shortLine, "", ActivityKind::mail);
        const auto fromLong = WritingIntentClassifier::classify(longLine, "", ActivityKind::mail);
        EXPECT_EQ(fromLong.intent, fromShort.intent);
        EXPECT_EQ(fromLong.scores.contains(WritingIntent::messageReply), fromShort.scores.contains(WritingIntent::messageReply));
        const std::string head = WritingIntentClassifier::makeViews(longLine, std::nullopt).lineHead;
        EXPECT_FALSE(head.empty());
        EXPECT_TRUE(text::lowercased(ContextText::trimSpaces(longLine)).starts_with(head));
    }
}

TEST(WritingIntentTest, SourcePoliciesAndNames)
{
    using K = BehaviorEvent::Kind;
    struct Case {
        WritingIntent intent;
        K kind;
        SourcePolicy policy;
    };
    const Case cases[] = {
        {WritingIntent::selfIntroduction, K::profile, SourcePolicy::supporting},
        {WritingIntent::selfIntroduction, K::browserView, SourcePolicy::unrelated},
        {WritingIntent::messageReply, K::recipient, SourcePolicy::supporting},
        {WritingIntent::messageReply, K::search, SourcePolicy::unrelated},
        {WritingIntent::creativeFiction, K::docContext, SourcePolicy::supporting},
        {WritingIntent::referenceWriting, K::screen, SourcePolicy::supporting},
        {WritingIntent::referenceWriting, K::profile, SourcePolicy::unrelated},
        {WritingIntent::formFilling, K::clipboard, SourcePolicy::primary},
        {WritingIntent::formFilling, K::intent, SourcePolicy::primary},
        {WritingIntent::formFilling, K::docContext, SourcePolicy::unrelated},
        {WritingIntent::searchQuery, K::search, SourcePolicy::primary},
        {WritingIntent::noteTaking, K::recipient, SourcePolicy::unrelated},
        {WritingIntent::technicalWriting, K::docContext, SourcePolicy::primary},
        {WritingIntent::transactional, K::profile, SourcePolicy::primary},
        {WritingIntent::transactional, K::clipboard, SourcePolicy::supporting},
        {WritingIntent::generalProse, K::search, SourcePolicy::neutral},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(toString(c.intent)) + " / " + std::string(toString(c.kind)));
        EXPECT_EQ(WritingIntents::policy(c.intent, c.kind), c.policy);
    }
    for (WritingIntent intent : allWritingIntents)
        EXPECT_EQ(WritingIntents::policy(intent, K::appFocus), SourcePolicy::neutral);

    EXPECT_EQ(WritingIntents::factor(SourcePolicy::supporting), 1.3);
    EXPECT_EQ(WritingIntents::factor(SourcePolicy::primary), 1.6);
    EXPECT_EQ(WritingIntents::factor(SourcePolicy::neutral), 1.0);
    EXPECT_EQ(WritingIntents::factor(SourcePolicy::unrelated), 1.0);

    for (WritingIntent intent : allWritingIntents)
        EXPECT_EQ(writingIntentFromString(toString(intent)), intent);
    EXPECT_FALSE(writingIntentFromString("GeneralProse"));
    EXPECT_FALSE(writingIntentFromString(""));
}

} // namespace
} // namespace veln
