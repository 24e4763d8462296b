#include "prediction/FunctionWords.h"
#include "prediction/PromptBuilder.h"
#include "prediction/SuggestionCleaner.h"
#include "prediction/SuggestionSplitter.h"

#include "prediction/LogCapture.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

namespace SC = SuggestionCleaner;

TEST(FunctionWordsTest, HoldsTheSharedListOnly)
{
    EXPECT_EQ(FunctionWords::set().size(), 58u);
    for (const char* w : {"the", "im", "most", "into", "per", "new"})
        EXPECT_TRUE(FunctionWords::contains(w)) << w;
    for (const char* w : {"The", "meeting", "i'm", ""})
        EXPECT_FALSE(FunctionWords::contains(w)) << w;
}

TEST(PromptBuilderTest, WindowStartsAtAWordBoundary)
{
    struct Case { const char* name; std::size_t max; std::string text; std::string window; };
    const Case cases[] = {
        {"short text unchanged", 10, "hello", "hello"},
        {"exactly max unchanged", 10, "0123456789", "0123456789"},
        {"cut word and its space dropped", 10, "hello wonderful world", "world"},
        {"tail without space whole", 10, "abcdefghijklmnop", "ghijklmnop"},
        {"tail already at boundary", 10, "hello big world", "big world"},
        {"further leading spaces removed", 10, "abcdefgh   world", "world"},
        {"only spaces after the cut word", 5, "abcdefgh   ", ""},
        {"counts characters not bytes", 5, "été à la mer", "mer"},
        {"emoji cluster is one character", 4, "x \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ab", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PromptBuilder pb;
        pb.maxChars = c.max;
        EXPECT_EQ(pb.window(c.text), c.window);
    }
}

TEST(SuggestionCleanerTest, BasicCleaningDropsEchoAndKeepsFirstLine)
{
    struct Case { const char* name; std::string raw; std::string typed; std::string out; };
    const Case cases[] = {
        {"echo dropped with leading spaces", "I wanted to follow up on our call",
         "I wanted to follow up on ", "our call"},
        {"echo ending inside a word kept", "I wanted more", "I want", "I wanted more"},
        {"echo ending at punctuation dropped", "Hi there, friend", "Hi there", ", friend"},
        {"first line only", "first line\nsecond", "", "first line"},
        {"carriage return ends the line", "one\rtwo", "", "one"},
        {"leading line break gives nothing", "\nhello", "", ""},
        {"whitespace only gives nothing", "   \t ", "x", ""},
        {"own spaces kept without trailing space", " next words ", "typed", " next words "},
        {"leading spaces dropped at the start of a new line", " Please send it", "See you then.\n", "Please send it"},
        {"and after a carriage return", " Please send it", "See you then.\r", "Please send it"},
        {"typed trimmed before matching", "hello world", "  hello", " world"},
        {"echo of whole line gives nothing", "see you", "see you", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::clean(c.raw, c.typed), c.out);
    }
}

TEST(SuggestionCleanerTest, FirstSentenceCutsOnlyBetweenSentences)
{
    struct Case { const char* name; std::string in; std::string out; };
    const Case cases[] = {
        {"decimal point kept", "It costs 3.50 now. Then more", "It costs 3.50 now."},
        {"terminator at end kept", "Done.", "Done."},
        {"followed only by spaces", "Done.   ", "Done.   "},
        {"question cuts", "Is it? Yes it is", "Is it?"},
        {"exclamation without space", "Wow!Great", "Wow!Great"},
        {"no terminator", "just words", "just words"},
        {"ellipsis then words", "well... maybe", "well..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::firstSentence(c.in), c.out);
    }
}

TEST(SuggestionCleanerTest, DegenerateOutputIsRecognised)
{
    struct Case { const char* name; std::string in; bool degenerate; };
    const Case cases[] = {
        {"triple word", "no no no", true},
        {"two distinct of four", "yes no yes no", true},
        {"two distinct of three is fine", "yes no yes", false},
        {"four dots", "....", true},
        {"three dots fine", "...", false},
        {"four dashes inside words", "wait----what", true},
        {"few distinct characters", "ababab abab", true},
        {"underscores", "fill __ in ___", true},
        {"other script took over", "hello привет мир", true},
        {"latin accents are fine", "déjà vu café", false},
        {"ordinary prose", "see you at the meeting", false},
        {"empty", "", false},
        {"no letters", "12 34 56", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::isDegenerate(c.in), c.degenerate);
    }
}

TEST(SuggestionCleanerTest, TrailingFunctionWordsAreTrimmed)
{
    struct Case { const char* name; std::string in; std::string out; };
    const Case cases[] = {
        {"dangling words removed", "going to the", "going"},
        {"terminated last word kept", "going to the.", "going to the."},
        {"single word kept", "the", "the"},
        {"leading space kept", " meet at the", " meet"},
        {"punctuation around word", "talk to \"the\"", "talk"},
        {"nothing to trim unchanged", "  two  spaces", "  two  spaces"},
        {"stops at content word", "meet you at", "meet"},
        {"keeps one word at least", "to the", "to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::trimTrailingDangling(c.in), c.out);
    }
}

TEST(SuggestionCleanerTest, RestatementAndProfileEchoRules)
{
    struct Case { const char* name; std::string s; std::string w; bool restatement; };
    const Case cases[] = {
        {"repeats end of window", "follow up on", "I wanted to follow up on", true},
        {"short candidate never", "on it", "on it", false},
        {"doubled word across caret", " you soon", "see you", true},
        {"one-letter doubled word is fine", "a plan", "I have a", false},
        {"two head words in tail", "the report is ready", "did you read the report", true},
        {"long-word overlap", "quarterly budget review meeting scheduled",
         "the meeting about quarterly budget review is scheduled for", true},
        {"new content", "tomorrow afternoon works", "can we meet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::isRestatement(c.s, c.w), c.restatement);
    }

    struct Echo { const char* name; std::string s; std::string p; bool echo; };
    const Echo echoes[] = {
        {"empty profile", "product designer at Lumio", "", false},
        {"phrase of the profile", "product designer at Lumio",
         "I am a product designer at Lumio in Velmar.", true},
        {"three words in a row", "a senior product designer who",
         "Senior product designer, cyclist", true},
        {"content words mostly from profile", "cycling and baking",
         "I love baking, cycling and hiking", true},
        {"unrelated", "see you tomorrow", "I am a product designer", false},
        {"too few content words", "the designer", "designer", false},
    };
    for (const auto& c : echoes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SC::isProfileEcho(c.s, c.p), c.echo);
    }
}

TEST(SuggestionCleanerTest, CleanSuggestionAnswersOrRejectsWithItsLine)
{
    struct Case {
        const char* name;
        std::string raw, windowed, profile, right, brief;
        std::string out;
        std::string line;  // the diagnostic line, or "" for none
    };
    const Case cases[] = {
        {"plain continuation", " at noon tomorrow", "Let's meet", "", "", "", " at noon tomorrow", ""},
        {"reasoning block skipped", "<think>x</think>\nhello there", "", "", "", "", "hello there", ""},
        {"unfinished reasoning", "<think>planning the answer", "Hi", "", "", "", "", ""},
        {"replacement characters removed", "caf\xEF\xBF\xBD\xC3\xA9 time", "", "", "", "", "café time", ""},
        {"empty after cleaner", "\nsecond line", "Hello", "", "", "", "",
         "   clean EMPTY-AFTER-SuggestionCleaner raw='\nsecond line'"},
        {"bracket meta", "[insert name]", "Dear ", "", "", "", "",
         "   clean REJECT [bracket-meta] raw='[insert name]' sug='[insert name]'"},
        {"profile echo", "product designer at Lumio", "Our speaker today is a",
         "I am a product designer at Lumio", "", "", "",
         "   clean REJECT [profile-echo] raw='product designer at Lumio' sug='product designer at Lumio'"},
        {"profile wanted while introducing", "a product designer at Lumio", "Hi everyone, I am ",
         "I am a product designer at Lumio", "", "", "a product designer at Lumio", ""},
        {"third party name", " Marten", "I met a man and his name is", "", "", "", "",
         "   clean REJECT [third-party-name] raw=' Marten' sug=' Marten'"},
        {"own name allowed", " Nora", "Hello, my name is", "", "", "", " Nora", ""},
        {"example leak", " the quick brown fox", "Type", "", "", "", "",
         "   clean REJECT [example-leak] raw=' the quick brown fox' sug=' the quick brown fox'"},
        {"example phrase in brief is fine", " Garmin watch", "I bought a", "", "", "Looking at Garmin",
         " Garmin watch", ""},
        {"restatement", "follow up on", "I wanted to follow up on", "", "", "", "",
         "   clean REJECT [restatement] raw='follow up on' sug='follow up on'"},
        {"brief scaffold", " the user is writing", "Note:", "", "", "", "",
         "   clean REJECT [brief-scaffold] raw=' the user is writing' sug=' the user is writing'"},
        {"right duplicate", "meeting", "See you at the ", "", "meeting tomorrow", "", "",
         "   clean REJECT [right-duplicate] raw='meeting' sug='meeting'"},
        {"two letters not a right duplicate", "me", "Tell ", "", "meeting", "", "me", ""},
        {"degenerate", " no no no", "I said", "", "", "", "",
         "   clean REJECT [degenerate] raw=' no no no' sug=' no no no'"},
        {"dangling trimmed", " going to the", "I am", "", "", "", " going", ""},
        {"raw shown cut to 60 characters", "[" + std::string(78, 'x') + "]", "", "", "", "", "",
         "   clean REJECT [bracket-meta] raw='[" + std::string(59, 'x') + "' sug='[" + std::string(78, 'x')
             + "]'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        EXPECT_EQ(SC::cleanSuggestion(c.raw, c.windowed, c.profile, c.right, c.brief), c.out);
        if (c.line.empty())
            EXPECT_TRUE(log.lines().empty()) << log.lines().front();
        else
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

TEST(SuggestionCleanerTest, ThirdPartyNameRejectsEvenAnEmptyCandidate)
{
    struct Case { const char* name; std::string windowed; bool rejected; };
    const Case cases[] = {
        {"his name is", "his name is", true},
        {"her name's", "and her name's  \n", true},
        {"my name is", "Hi, my name is", false},
        {"my name's", "my name's", false},
        {"exactly name is", "Name is", false},
        {"surname", "his surname is", true},
        {"not at end", "his name is Bo and", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reason = SC::rejection("", c.windowed, "", "", "");
        EXPECT_EQ(reason == SC::RejectReason::thirdPartyName, c.rejected);
        EXPECT_EQ(SC::rejection(" Bo", c.windowed, "", "", "") == SC::RejectReason::thirdPartyName, c.rejected);
    }
}

TEST(SuggestionCleanerTest, ReasonNamesRoundTrip)
{
    for (auto r : {SC::RejectReason::bracketMeta, SC::RejectReason::profileEcho, SC::RejectReason::thirdPartyName,
                   SC::RejectReason::exampleLeak, SC::RejectReason::restatement, SC::RejectReason::briefScaffold,
                   SC::RejectReason::rightDuplicate, SC::RejectReason::degenerate})
        EXPECT_EQ(SC::fromString(SC::toString(r)), r);
    EXPECT_EQ(SC::fromString("bracket-meta"), std::nullopt);
    EXPECT_EQ(SC::diagnosticText(SC::RejectReason::rightDuplicate), "right-duplicate");
}

TEST(SuggestionSplitterTest, FirstWordForTab)
{
    struct Case { const char* name; std::string in; std::string out; };
    const Case cases[] = {
        {"empty", "", ""},
        {"leading space kept", " hello world", " hello "},
        {"single word unchanged", "hello", "hello"},
        {"single word with leading spaces", "  hello", "  hello"},
        {"only spaces", "   ", "   "},
        {"trailing space", "hello ", "hello "},
        {"several spaces between", "see   you", "see "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SuggestionSplitter::firstWord(c.in), c.out);
    }
}

} // namespace
} // namespace veln
