#include "context/SituationComposer.h"
#include "base/Text.h"

#include "context/WritingIntentClassifier.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace veln {
namespace {

using Kind = BehaviorEvent::Kind;

const WallTime kNow = WallTime(std::chrono::seconds(1767603600));

BehaviorEvent event(Kind kind, double ageSeconds, std::string text, std::string source = "com.example.app")
{
    BehaviorEvent e;
    e.t = kNow - std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(ageSeconds));
    e.kind = kind;
    e.source = std::move(source);
    e.text = std::move(text);
    return e;
}

struct Compose {
    std::string typed{};
    std::vector<BehaviorEvent> events{};
    std::string profile{};
    int budget = 440;
    int screensKept = 2;
    double window = 45;
    ActivityKind activity = ActivityKind::other;

    std::string run() const
    {
        return SituationComposer::compose(typed, events, profile, budget, kNow, activity, screensKept, window);
    }
};

TEST(SituationComposerTest, NothingToSay)
{
    std::vector<BehaviorEvent> one{event(Kind::appFocus, 0, "Writing in Mail")};
    struct Case {
        const char* name;
        Compose compose;
        std::string expected;
    };
    const Case cases[] = {
        {"zero budget", {.events = one, .budget = 0}, ""},
        {"negative budget", {.events = one, .profile = "I design boats", .budget = -5}, ""},
        {"no events and no profile", {.typed = "hello there"}, ""},
        {"one event", {.events = one}, "Writing in Mail."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.compose.run(), c.expected);
    }
}

TEST(SituationComposerTest, ScoresFollowTheWorkedExample)
{
    // 40 characters, five distinct words; typed words share two of their four with it.
    BehaviorEvent clip = event(Kind::clipboard, 0, "alpha bravo charlie delta echo !!!!!!!!!");
    ASSERT_EQ(text::graphemeCount(clip.text), 40u);
    auto typed = ContextText::wordSet("alpha bravo xray yank");
    auto decision = WritingIntentClassifier::classify("alpha bravo xray yank", "", ActivityKind::other);
    ASSERT_LT(decision.confidence, 0.35);

    auto scored = SituationComposer::scoreEvent(clip, ContextText::wordSet(clip.text), typed, decision, true, kNow);
    EXPECT_NEAR(scored.score, 2.1, 1e-9);
    EXPECT_EQ(scored.cost, 42u);
    EXPECT_NEAR(scored.rank, 0.05, 1e-9);

    struct Case {
        const char* name;
        BehaviorEvent e;
        std::string typed;
        bool current;
        double score;
    };
    const Case cases[] = {
        // 1.0 x 0.3 x 1.2 x 1 x 1.4 x (0.6 + 0.08 x 5)
        {"copied image sharing words", event(Kind::clipboard, 0, "Copied image shows: invoice total"), "invoice total",
         true, 0.3 * 1.2 * 1.4 * 1.0},
        // 0.7 for an earlier surface; recency halves in about 420 s.
        {"earlier screen", event(Kind::screen, 420, "reading mail"), "", false, 0.7 * std::exp(-0.00165 * 420) * 0.9 * 0.76},
        // No words at all: length factor 0.5.
        {"no words", event(Kind::appFocus, 0, "ok"), "", true, 0.6 * 0.5},
        // A confident formFilling decision makes clipboard events primary (1.6).
        {"confident intent", event(Kind::clipboard, 0, "tovi"), "Full name:", true, 1.6 * 1.4 * 0.68},
        // Future events count as brand new.
        {"event after now", event(Kind::search, -30, "boats"), "", true, 1.3 * 0.68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = WritingIntentClassifier::classify(c.typed, "", ActivityKind::other);
        auto s = SituationComposer::scoreEvent(c.e, ContextText::wordSet(c.e.text), ContextText::wordSet(c.typed), d,
                                               c.current, kNow);
        EXPECT_NEAR(s.score, c.score, 1e-9);
    }
}

TEST(SituationComposerTest, AgeAndRelevanceFilter)
{
    struct Case {
        const char* name;
        std::string typed;
        BehaviorEvent e;
        std::string expected;
    };
    const Case cases[] = {
        {"clipboard within its window", "see you", event(Kind::clipboard, 120, "quarterly numbers attached"),
         "Clipboard: \"quarterly numbers attached\"."},
        {"older clipboard sharing a word", "the quarterly report", event(Kind::clipboard, 200, "quarterly numbers attached"),
         "Clipboard: \"quarterly numbers attached\"."},
        {"older clipboard sharing nothing", "see you soon", event(Kind::clipboard, 200, "quarterly numbers attached"), ""},
        {"clipboard beyond the extended window", "the quarterly report",
         event(Kind::clipboard, 301, "quarterly numbers attached"), ""},
        {"profile events are never too old", "", event(Kind::profile, 100000, "Likes sailing"),
         "About the user: Likes sailing"},
        {"sensitive text never enters", "my sort code", event(Kind::clipboard, 5, "my sort code is 12 34 56"), ""},
        {"search ending in a full stop", "", event(Kind::search, 5, "flights to Oslo."), "Searched: flights to Oslo.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compose compose{.typed = c.typed, .events = {c.e}};
        EXPECT_EQ(compose.run(), c.expected);
    }
}

TEST(SituationComposerTest, SurfacesCollapseAndAge)
{
    const BehaviorEvent oldSamePage = event(Kind::browserView, 100, "Looking at Old Title \u2014 site.com/one");
    const BehaviorEvent newSamePage = event(Kind::browserView, 10, "Looking at New Title \u2014 site.com/one");
    struct Case {
        const char* name;
        std::vector<BehaviorEvent> events;
        std::string expected;
    };
    const Case cases[] = {
        {"same page keeps the newer", {oldSamePage, newSamePage}, "Looking at New Title \u2014 site.com/one."},
        {"another page inside the surface window",
         {oldSamePage, event(Kind::browserView, 30, "Looking at Other \u2014 site.com/two"), newSamePage},
         "Was just looking at Other \u2014 site.com/two. Looking at New Title \u2014 site.com/one."},
        {"another page beyond the surface window",
         {oldSamePage, event(Kind::browserView, 50, "Looking at Other \u2014 site.com/two"), newSamePage},
         "Looking at New Title \u2014 site.com/one."},
        {"all app focus events are one surface",
         {event(Kind::appFocus, 100, "Writing in Mail"), event(Kind::appFocus, 5, "Writing in Notes"),
          event(Kind::appFocus, 20, "Browsing in Safari")},
         "Writing in Notes."},
        {"browser text without the marker is its own identity",
         {event(Kind::browserView, 20, "example.com/a"), event(Kind::browserView, 10, "example.com/b")},
         "Was just looking at example.com/a. Looking at example.com/b."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compose compose{.events = c.events};
        EXPECT_EQ(compose.run(), c.expected);
    }
}

TEST(SituationComposerTest, ScreensAreSeededAndCapped)
{
    std::vector<BehaviorEvent> screens{
        event(Kind::screen, 30, "Reading the harbour timetable", "com.c"),
        event(Kind::screen, 5, "Reading a long report", "com.a"),
        event(Kind::screen, 20, "Reading the weather forecast", "com.b"),
    };
    auto countScreens = [](const std::string& brief) {
        std::size_t n = 0;
        for (auto at = brief.find("Reading"); at != std::string::npos; at = brief.find("Reading", at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char* name;
        int kept;
        std::size_t screens;
    };
    const Case cases[] = {{"two kept", 2, 2}, {"three kept", 3, 3}, {"zero means one", 0, 1}, {"negative means one", -2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compose compose{.events = screens, .screensKept = c.kept};
        std::string brief = compose.run();
        EXPECT_EQ(countScreens(brief), c.screens);
        EXPECT_NE(brief.find("Reading a long report."), std::string::npos);
    }

    // The current screen comes first whatever its score: the clipboard event ranks higher and
    // would have taken the whole budget of 20.
    BehaviorEvent screen = event(Kind::screen, 60, "xx yy zz", "com.a");
    BehaviorEvent clip = event(Kind::clipboard, 0, "lighthouse keepers");
    Compose seeded{.events = {clip, screen}, .budget = 20};
    EXPECT_EQ(seeded.run(), "xx yy zz.");
    // A current screen that does not fit is not seeded; others can still be packed.
    Compose tooBig{.events = {event(Kind::clipboard, 0, "lighthouse"), event(Kind::screen, 60, "xx yy zz xx yy zz")},
                   .budget = 15};
    EXPECT_EQ(tooBig.run(), "Clipboard: \"lighthouse\".");
    Compose roomy{.events = {clip, screen}, .budget = 40};
    EXPECT_EQ(roomy.run(), "xx yy zz. Clipboard: \"lighthouse keepers\".");
}

TEST(SituationComposerTest, KindCapsWithoutScreensKept)
{
    Compose compose{.events = {event(Kind::screen, 5, "Screen one", "com.a"), event(Kind::screen, 10, "Screen two", "com.b"),
                               event(Kind::browserView, 6, "Looking at Page A \u2014 a.com"),
                               event(Kind::browserView, 8, "Looking at Page B \u2014 b.com")},
                    .screensKept = 0};
    EXPECT_EQ(compose.run(), "Looking at Page A \u2014 a.com. Screen one.");
}

TEST(SituationComposerTest, PackingPassesOverWhatDoesNotFit)
{
    // The intent event ranks first but needs 42 of 30 characters; the cheaper app line still fits.
    Compose compose{.events = {event(Kind::intent, 5, "alpha bravo charlie delta echo foxtrot!!"),
                               event(Kind::appFocus, 8, "zz zz zz zz zz zz zz")},
                    .budget = 30};
    auto decision = WritingIntentClassifier::classify("", "", ActivityKind::other);
    auto intentRank = SituationComposer::scoreEvent(compose.events[0], ContextText::wordSet(compose.events[0].text), {},
                                                    decision, true, kNow).rank;
    auto appRank = SituationComposer::scoreEvent(compose.events[1], ContextText::wordSet(compose.events[1].text), {},
                                                 decision, true, kNow).rank;
    ASSERT_GT(intentRank, appRank);
    EXPECT_EQ(compose.run(), "zz zz zz zz zz zz zz.");

    // Events sharing one instant: only the better one is taken.
    BehaviorEvent search = event(Kind::search, 5, "flights to Oslo");
    BehaviorEvent clip = event(Kind::clipboard, 5, "flights to Oslo");
    clip.t = search.t;
    Compose sameTime{.events = {search, clip}};
    EXPECT_EQ(sameTime.run(), "Clipboard: \"flights to Oslo\".");

    // One event per non-surface kind.
    Compose oneClip{.events = {event(Kind::clipboard, 5, "first copy"), event(Kind::clipboard, 9, "second copy")}};
    EXPECT_EQ(oneClip.run(), "Clipboard: \"first copy\".");
}

TEST(SituationComposerTest, EchoesAreRemoved)
{
    struct Case {
        const char* name;
        std::string typed;
        std::vector<BehaviorEvent> events;
        std::string expected;
    };
    const Case cases[] = {
        {"clipboard holding the line being typed", "Dear Ann,\nLet me send the quarterly figures",
         {event(Kind::clipboard, 5, "let me SEND the quarterly figures, as promised")}, ""},
        {"line too short to count as an echo", "the cat",
         {event(Kind::clipboard, 5, "feed the cat and the dog and the hens")},
         "Clipboard: \"feed the cat and the dog and the hens\"."},
        {"words contained in the typed text", "figures for the quarterly review",
         {event(Kind::docContext, 5, "Quarterly figures")}, ""},
        {"a quarter of the words is kept", "figures for the review",
         {event(Kind::docContext, 5, "quarterly budget figures attached")}, "quarterly budget figures attached."},
        {"words contained in the current screen", "",
         {event(Kind::screen, 3, "Invoice 4411 total due Friday"), event(Kind::intent, 5, "invoice total due")},
         "Invoice 4411 total due Friday."},
        {"copied image at forty percent", "the invoice total due hello",
         {event(Kind::clipboard, 5, "Copied image shows: invoice total due hello world")}, ""},
        {"plain text at the same ratio stays", "the invoice total due hello",
         {event(Kind::clipboard, 5, "alpha bravo charlie delta invoice total due hello")},
         "Clipboard: \"alpha bravo charlie delta invoice total due hello\"."},
        {"other kinds are never echoes", "Reading the harbour timetable now",
         {event(Kind::screen, 5, "Reading the harbour timetable")}, "Reading the harbour timetable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compose compose{.typed = c.typed, .events = c.events};
        EXPECT_EQ(compose.run(), c.expected);
    }
}

TEST(SituationComposerTest, SelfDescription)
{
    struct Case {
        const char* name;
        std::string typed;
        std::vector<BehaviorEvent> events;
        std::string profile;
        std::string expected;
    };
    const Case cases[] = {
        {"shares no word", "the weather today", {}, "I design boats in Maine", ""},
        {"shares a word", "we build boats", {}, "I design boats", "About the user: I design boats"},
        {"self-introduction with a name", "Hello, my name is", {}, "I'm called Tovi and I design boats",
         "About the user: their name is Tovi. I'm called Tovi and I design boats."},
        {"self-introduction ending in a full stop", "Hello, my name is", {}, "I'm called Tovi.",
         "About the user: their name is Tovi. I'm called Tovi."},
        {"self-introduction without a name", "Hello, my name is", {}, "I design boats", "About the user: I design boats"},
        {"comes after older events", "we build boats", {event(Kind::appFocus, 10, "Writing in Mail")}, "I design boats",
         "Writing in Mail. About the user: I design boats"},
        {"an event after now comes after it", "we build boats", {event(Kind::search, -5, "boat hulls")},
         "I design boats", "About the user: I design boats Searched: boat hulls."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compose compose{.typed = c.typed, .events = c.events, .profile = c.profile};
        EXPECT_EQ(compose.run(), c.expected);
    }
}

TEST(SituationComposerTest, RenderSentences)
{
    std::string longText(200, 'a');
    struct Case {
        const char* name;
        BehaviorEvent e;
        bool current;
        std::string expected;
    };
    const Case cases[] = {
        {"current page line", event(Kind::browserView, 0, "Looking at Docs"), true, "Looking at Docs."},
        {"current page line with a stop", event(Kind::browserView, 0, "Looking at Docs."), true, "Looking at Docs."},
        {"current bare page", event(Kind::browserView, 0, "docs.example.com"), true, "Looking at docs.example.com."},
        {"earlier page line", event(Kind::browserView, 0, "Looking at Docs"), false, "Was just looking at Docs."},
        {"earlier bare page", event(Kind::browserView, 0, "docs.example.com."), false, "Was just looking at docs.example.com.."},
        {"earlier page of just the prefix", event(Kind::browserView, 0, "Looking at"), false, "Was just looking at ."},
        {"clipboard", event(Kind::clipboard, 0, "hello"), true, "Clipboard: \"hello\"."},
        {"long clipboard is cut", event(Kind::clipboard, 0, longText), true, "Clipboard: \"" + std::string(160, 'a') + "\"."},
        {"search", event(Kind::search, 0, "boats"), true, "Searched: boats."},
        {"profile", event(Kind::profile, 0, "Sails a lot"), true, "About the user: Sails a lot"},
        {"profile already introduced", event(Kind::profile, 0, "About the user: sails"), true, "About the user: sails."},
        {"app focus", event(Kind::appFocus, 0, "Writing in Mail"), true, "Writing in Mail."},
        {"screen with a stop", event(Kind::screen, 0, "Reading."), true, "Reading."},
        {"recipient", event(Kind::recipient, 0, "Replying to Ann"), true, "Replying to Ann."},
        {"document", event(Kind::docContext, 0, "Editing plan.docx"), true, "Editing plan.docx."},
        {"intent", event(Kind::intent, 0, "Pasting from Notes"), true, "Pasting from Notes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SituationComposer::render(c.e, c.current), c.expected);
    }
}

} // namespace
} // namespace veln
