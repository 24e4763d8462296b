// What the coordinator gathers besides the typed text: the activity and its events, copies about
// to be used, the selection, the browser page, the open document and the screen's text.
#include "coordinator/CoordinatorFixture.h"

#include "context/ActivitySource.h"
#include "context/BehaviorStore.h"
#include "context/BrowserContextReader.h"
#include "context/ContextStore.h"
#include "context/ScreenSource.h"
#include "coordinator/ContextGathering.h"
#include "coordinator/PredictionLog.h"
#include "platform/ProcessRunner.h"
#include "platform/sim/ScriptedProcessRunner.h"

#include <condition_variable>
#include <mutex>

namespace veln {
namespace {

using test::CoordinatorFixture;
using Kind = BehaviorEvent::Kind;

class ContextGatheringTest : public CoordinatorFixture {
protected:
    ContextGatheringTest() { start(); }

    std::vector<BehaviorEvent> events(Kind kind)
    {
        std::vector<BehaviorEvent> out;
        for (const auto& e : BehaviorStore::shared().events())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::int32_t bringUp(const std::string& bundle, const std::string& name)
    {
        const auto pid = desktop->launchApp(bundle, name);
        const auto w = desktop->addWindow(pid, name + " window", Rect(0, 25, 900, 700));
        const auto f = desktop->addTextField(w, Rect(20, 60, 500, 24), "");
        desktop->activateApp(pid);
        desktop->focus(f);
        settle();
        return pid;
    }
    std::optional<std::string> screenItem()
    {
        for (const auto& item : ContextStore::shared().items())
            if (item.kind == SnippetKind::screen)
                return item.text;
        return std::nullopt;
    }
    ContextGathering& gathering() { return coordinator->contextGathering(); }

    // Types, lets a model request run and answers the brief it was given.
    std::string briefAfterTyping(std::string_view text)
    {
        type(text);
        advance(AppCoordinator::debounceDelay);
        const auto& log = PredictionLog::shared().records();
        return log.empty() ? std::string() : log.back().brief;
    }
    std::string eventsFile() const
    {
        std::ifstream in(root() / "data" / "Tarno" / "events.jsonl", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(ContextGatheringTest, AnActivityChangeIsNotedOnceAndTypingOnNotesNothing)
{
    ASSERT_EQ(events(Kind::appFocus).size(), 1u) << "the first reading at the start";
    type("Hello");
    EXPECT_EQ(events(Kind::appFocus).size(), 1u) << "typing on in the same application";
    bringUp("com.apple.Terminal", "Terminal");
    ASSERT_EQ(events(Kind::appFocus).size(), 2u);
    EXPECT_TRUE(logged("activity: " + events(Kind::appFocus).back().text + " [terminal, ocr=false]"));
}

TEST_F(ContextGatheringTest, ACopyAboutToBeUsedInAnotherAppIsNotedOnce)
{
    struct Case {
        const char* name;
        Millis sinceCopy;
        std::string destination;
        std::size_t intents;
    };
    const Case cases[] = {
        {"notes within 45 s", Millis(44'000), "com.example.Notebook", 1},
        {"after 45 s", Millis(45'000), "com.example.Notebook", 0},
        {"into a terminal", Millis(1'000), "com.apple.Terminal", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bringUp("com.example.Reader" + std::to_string(n), "Reader");
        const auto before = events(Kind::intent).size();
        gathering().noteCopy("The quarterly figures are ready", "com.example.Reader" + std::to_string(n));
        advance(c.sinceCopy);
        bringUp(c.destination + std::to_string(n++), "Notebook");
        EXPECT_EQ(events(Kind::intent).size() - before, c.intents);
        bringUp("com.example.Other" + std::to_string(n), "Other");
        EXPECT_EQ(events(Kind::intent).size() - before, c.intents) << "at most one event per copy";
    }
    const auto intents = events(Kind::intent);
    ASSERT_FALSE(intents.empty());
    EXPECT_EQ(intents.front().text,
              "About to reference what was just copied from Reader: \"The quarterly figures are ready\"");
}

TEST_F(ContextGatheringTest, SentenceBoundariesAreFoundAtTheEndOfTheText)
{
    struct Case {
        const char* text;
        bool boundary;
    };
    const Case cases[] = {
        {"", true},      {"   ", true},           {"Done. ", true},  {"Done.", false}, {"Really?\t", true},
        {"Wow!  ", true}, {"Dear Ann,\n", true},  {"Dear Ann,\n  ", true}, {"Hello there", false}, {"e.g", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScreenSource::atSentenceBoundary(c.text), c.boundary);
    }
}

TEST_F(ContextGatheringTest, TheDraftIsTakenOutOfTheScreenText)
{
    struct Case {
        const char* name;
        std::string screen;
        std::string draft;
        std::string kept;
    };
    const Case cases[] = {
        {"a line repeating the draft, case and punctuation aside", "Inbox\nTHANKS, see you Friday!\nArchive",
         "thanks see you friday at noon", "Inbox\nArchive"},
        {"a short repeated line stays", "Inbox\nthanks\nArchive", "thanks for the notes", "Inbox\nthanks\nArchive"},
        {"a draft under 8 characters removes nothing", "Inbox\nhi all", "hi all", "Inbox\nhi all"},
        {"empty lines are kept", "A line\n\nAnother", "something else entirely", "A line\n\nAnother"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenSource::strippingDraft(c.screen, c.draft), c.kept);
    }
}

TEST_F(ContextGatheringTest, ScreenTextComesFromTheTreeFrom120Characters)
{
    SettingsStore::shared().useScreenContext = true;
    const auto pid = desktop->launchApp("com.apple.mail", "Mail");
    const auto w = desktop->addWindow(pid, "Inbox", Rect(0, 25, 900, 700));
    auto label = desktop->addElement(w, "AXStaticText", Rect(20, 60, 800, 20));
    const auto f = desktop->addTextField(w, Rect(20, 400, 500, 24), "");
    desktop->activateApp(pid);
    desktop->focus(f);
    settle();

    struct Case {
        std::size_t chars;
        bool fromTree;
    };
    for (const Case c : {Case{119, false}, Case{120, true}}) {
        SCOPED_TRACE(c.chars);
        label->fixed["AXValue"] = AXValue(std::string(c.chars - 1, c.chars == 119 ? 'a' : 'b') + ".");
        gathering().captureScreenContext(true);
        settle();
        const auto lines = logMessages();
        const bool viaTree = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l == "screen context via AX tree (" + std::to_string(c.chars) + " chars, draft excluded)";
        });
        EXPECT_EQ(viaTree, c.fromTree);
    }
}

TEST_F(ContextGatheringTest, ABrowserPageLineIsCommittedOnce)
{
    const auto pid = desktop->launchApp("com.google.Chrome", "Google Chrome");
    const auto w = desktop->addWindow(pid, "Harbour works \u2014 City news", Rect(0, 25, 1200, 800));
    const auto page = desktop->addWebArea(w, Rect(0, 100, 1200, 700), "https://news.example.com/harbour-works?id=4",
                                          "The harbour works start on Monday.");
    desktop->activateApp(pid);
    desktop->focus(page);
    settle();
    gathering().captureScreenContext(false);
    gathering().captureScreenContext(false);
    settle();
    const auto views = events(Kind::browserView);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].source, "com.google.Chrome");
    EXPECT_EQ(screenItem().value_or("").find(views[0].text) != std::string::npos, true);
    EXPECT_TRUE(logged("browser context: " + views[0].text));
}

// A source switched off takes what it gathered with it at once: the next brief holds none of it,
// nor does the events file, and another source's event stays.
TEST_F(ContextGatheringTest, ASourceSwitchedOffIsGoneFromTheNextBriefAndTheFile)
{
    struct Case {
        const char* name;
        StoredSetting<bool> SettingsStore::*setting;
        // Offers the source's events; answers words of each that must leave the brief.
        std::function<std::vector<std::string>()> gather;
        Kind otherKind; // an event of another source, which stays
        std::string otherText;
    };
    auto& settings = SettingsStore::shared();
    auto& store = BehaviorStore::shared();
    int n = 0;
    const Case cases[] = {
        {"clipboard", &SettingsStore::useClipboardContext,
         [&] {
             const std::string copied = "Quarterly harbour figures";
             store.log(Kind::clipboard, "com.example.Reader", copied);
             gathering().noteCopy(copied, "com.example.Reader");
             advance(Millis(1000));
             bringUp("com.example.Notebook" + std::to_string(n), "Notebook"); // an intent quoting the copy
             return std::vector<std::string>{"Clipboard: \"" + copied, "About to reference"};
         },
         Kind::screen, "The user is planning a lighthouse visit"},
        {"screen", &SettingsStore::useScreenContext,
         [&] {
             store.log(Kind::screen, "com.apple.Notes", "The user is reading the tide tables");
             advance(Millis(1000));
             store.log(Kind::docContext, "com.apple.Notes", "Selected: the ferry timetable");
             return std::vector<std::string>{"tide tables", "ferry timetable"};
         },
         Kind::browserView, "Looking at Harbour works \u2014 news.example.com/harbour"},
        {"activity", &SettingsStore::useActivityContext,
         [&] {
             bringUp("com.example.Atlas" + std::to_string(n), "Atlas");
             std::vector<std::string> gone;
             for (const auto& e : events(Kind::appFocus))
                 gone.push_back(e.text);
             advance(Millis(1000));
             store.log(Kind::browserView, "com.google.Chrome",
                       "Looking at Lighthouse tours \u2014 tours.example.com/lighthouse");
             gone.push_back("Lighthouse tours");
             return gone;
         },
         Kind::screen, "The user is planning a lighthouse visit"},
    };
    modelSays({" there"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        store.wipe();
        (settings.*c.setting) = true;
        store.log(c.otherKind, "com.example.Other", c.otherText);
        // The brief takes one event per moment: each event gets its own.
        advance(Millis(1000));
        const auto gone = c.gather();
        ASSERT_FALSE(gone.empty());
        const std::string before = briefAfterTyping("See ");
        for (const auto& words : gone)
            ASSERT_NE(before.find(words), std::string::npos) << "in the brief while on: " << before;

        (settings.*c.setting) = false;
        const std::string after = briefAfterTyping("you ");
        for (const auto& words : gone) {
            EXPECT_EQ(after.find(words), std::string::npos) << "still in the brief: " << after;
            EXPECT_EQ(eventsFile().find(words), std::string::npos) << "still in the file: " << words;
        }
        EXPECT_NE(after.find(c.otherText), std::string::npos) << "another source's event stays: " << after;
        (settings.*c.setting) = true;
    }
}

// A screen summary still being made when the screen switch goes off is kept nowhere.
TEST_F(ContextGatheringTest, ASummaryThatArrivesAfterTheScreenSwitchWentOffIsDropped)
{
    SettingsStore::shared().useScreenContext = true;
    const auto pid = desktop->launchApp("com.apple.mail", "Mail");
    const auto w = desktop->addWindow(pid, "Inbox", Rect(0, 25, 900, 700));
    auto label = desktop->addElement(w, "AXStaticText", Rect(20, 60, 800, 20));
    const auto f = desktop->addTextField(w, Rect(20, 400, 500, 24), "");
    desktop->activateApp(pid);
    desktop->focus(f);
    settle();

    struct Case {
        const char* name;
        bool switchOff;
        std::size_t screens;
    };
    const Case cases[] = {{"left on", false, 1}, {"switched off meanwhile", true, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore::shared().useScreenContext = true;
        BehaviorStore::shared().wipe();
        ContextStore::shared().clearScreen();
        modelSays({" reading the ferry timetable"});
        label->fixed["AXValue"] = AXValue("Ferry timetable " + std::to_string(n++) + std::string(130, 'x') + ".");
        // The model cannot answer the summary before it is released.
        holdModel();
        gathering().captureScreenContext(true);
        t.loop.runPending();
        if (c.switchOff)
            SettingsStore::shared().useScreenContext = false;
        releaseModel();
        settle();
        EXPECT_EQ(events(Kind::screen).size(), c.screens);
        EXPECT_EQ(screenItem().has_value(), c.screens > 0);
    }
}

// A browser's page read that answers after the activity switch went off is kept nowhere.
TEST_F(ContextGatheringTest, APageReadThatAnswersAfterTheActivitySwitchWentOffIsDropped)
{
    struct ScriptGate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
    };
    auto& runner = static_cast<sim::ScriptedProcessRunner&>(*platform->processes);
    struct Case {
        const char* name;
        bool switchOff;
        std::size_t pages;
    };
    const Case cases[] = {{"left on", false, 1}, {"switched off meanwhile", true, 0}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsStore::shared().useActivityContext = true;
        BehaviorStore::shared().wipe();
        auto gate = std::make_shared<ScriptGate>();
        runner.on(BrowserContextReader::kScriptRunner, [gate](const ProcessRequest&) {
            std::unique_lock lock(gate->mutex);
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
            ProcessResult result;
            result.exitCode = 0;
            result.standardOutput = "https://news.example.com/harbour-works\nHarbour works";
            return result;
        });
        // A browser in front whose page the accessibility tree does not show: it is asked by script.
        const auto pid = desktop->launchApp("com.google.Chrome", "Google Chrome");
        const auto w = desktop->addWindow(pid, "Chrome " + std::to_string(n++), Rect(0, 25, 1200, 800));
        const auto f = desktop->addTextField(w, Rect(20, 60, 500, 24), "");
        desktop->activateApp(pid);
        desktop->focus(f);
        ASSERT_TRUE(desktop->waitForEvents());
        ASSERT_TRUE(t.loop.runUntil([&] {
            std::lock_guard lock(gate->mutex);
            return gate->entered;
        }));
        if (c.switchOff)
            SettingsStore::shared().useActivityContext = false;
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->changed.notify_all();
        settle();
        EXPECT_EQ(events(Kind::browserView).size(), c.pages);
        EXPECT_EQ(screenItem().has_value(), c.pages > 0) << screenItem().value_or("");
        ContextStore::shared().clearScreen();
        desktop->activateApp(notes);
        desktop->focus(field);
        settle();
    }
}

TEST_F(ContextGatheringTest, ALinuxBrowsersPageIsReadFromTheTreeAndNeverScripted)
{
    // A browser that takes no script: in front, and again once the user has left it for mail.
    const auto pid = desktop->launchApp("firefox-esr", "firefox-esr");
    const auto w = desktop->addWindow(pid, "Harbour works \u2014 Mozilla Firefox", Rect(0, 25, 1200, 800));
    const auto page = desktop->addWebArea(w, Rect(0, 100, 1200, 700), "https://news.example.com/harbour-works?id=4",
                                          "The harbour works start on Monday.");
    page->fixed["AXTitle"] = AXValue("Harbour works");
    const auto search = desktop->addTextField(page, Rect(20, 120, 300, 24), "");
    desktop->activateApp(pid);
    desktop->focus(search);
    settle();
    gathering().captureScreenContext(false);
    settle();
    bringUp("com.example.mailer", "Mailer");
    gathering().captureScreenContext(false);
    settle();
    const std::string line = "Looking at Harbour works \u2014 news.example.com/harbour works";
    const auto messages = logMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "browser context: " + line), 2)
        << "once in front, once more when the user left it";
    const auto views = events(Kind::browserView);
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().source, "firefox-esr");
    EXPECT_EQ(views.back().text, line);
    auto runner = std::dynamic_pointer_cast<sim::ScriptedProcessRunner>(Platform::current().processes);
    ASSERT_TRUE(runner);
    EXPECT_TRUE(runner->requests().empty()) << "no script runner was started";
}

TEST_F(ContextGatheringTest, ABrowserBehindIsWalkedAgainOnlyOnceItsWindowShowsAnotherTitle)
{
    // A browser that answers slowly, its chrome before its page, behind the application in front.
    const auto pid = desktop->launchApp("firefox-esr", "firefox-esr");
    const auto w = desktop->addWindow(pid, "Harbour works \u2014 Mozilla Firefox", Rect(0, 25, 1200, 800));
    for (int i = 0; i < 10; ++i)
        desktop->addElement(w, "AXGroup")->latencySeconds = 0.02;
    const auto page = desktop->addWebArea(w, Rect(0, 100, 1200, 700), "", "The harbour works start on Monday.");
    page->url.reset();
    page->fixed["AXURL"] = AXValue("https://news.example.com/harbour");
    page->fixed["AXTitle"] = AXValue("Harbour works");
    bringUp("com.example.mailer", "Mailer");
    auto tick = [&] {
        const SteadyTime start = t.loop.now();
        gathering().captureScreenContext(false);
        settle();
        return t.loop.now() - start;
    };
    tick();
    ASSERT_TRUE(logged("browser context: Looking at Harbour works \u2014 news.example.com/harbour"));

    EXPECT_LT(tick(), Millis(20)) << "the same title: the page is not walked to again";
    EXPECT_EQ(screenItem(), "On screen: Looking at Harbour works \u2014 news.example.com/harbour") << "and its line stays";

    w->title = "Ferry times \u2014 Mozilla Firefox";
    page->fixed["AXTitle"] = AXValue("Ferry times");
    page->fixed["AXURL"] = AXValue("https://news.example.com/ferry");
    EXPECT_GE(tick(), Millis(200)) << "another title: the page is walked to";
    EXPECT_TRUE(logged("browser context: Looking at Ferry times \u2014 news.example.com/ferry"));
}

TEST_F(ContextGatheringTest, ThePerTierValuesFollowTheUsersTier)
{
    struct Case {
        ModelChoice tier;
        Millis interval;
        std::size_t excerpt;
    };
    const Case cases[] = {{ModelChoice::zuvo, Millis(4000), 100},
                          {ModelChoice::varo, Millis(2500), 146},
                          {ModelChoice::drume, Millis(2000), 213}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.tier)));
        EXPECT_EQ(ContextGathering::screenInterval(c.tier), c.interval);
        EXPECT_EQ(ActivitySource::documentExcerptChars(c.tier), c.excerpt);
    }
}

} // namespace
} // namespace veln
