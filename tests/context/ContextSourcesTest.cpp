#include "context/ContextSources.h"

#include "StoreFixture.h"

#include "context/SituationComposer.h"
#include "state/SettingsStore.h"

#include <algorithm>
#include <set>

namespace veln {
namespace {

using Kind = BehaviorEvent::Kind;
using KindSet = std::set<Kind>;

KindSet asSet(std::span<const Kind> kinds)
{
    return KindSet(kinds.begin(), kinds.end());
}

KindSet everyKind()
{
    KindSet out;
    for (const ContextSources::Source& source : ContextSources::all())
        out.insert(source.kind);
    return out;
}

// The names files already written hold: a registration must never rename one.
TEST(ContextSourcesTest, EveryKindIsStoredUnderItsNameAndReadBack)
{
    const std::pair<Kind, std::string_view> stored[] = {
        {Kind::appFocus, "appFocus"}, {Kind::browserView, "browserView"}, {Kind::clipboard, "clipboard"},
        {Kind::screen, "screen"},     {Kind::recipient, "recipient"},     {Kind::docContext, "docContext"},
        {Kind::search, "search"},     {Kind::intent, "intent"},           {Kind::profile, "profile"},
    };
    ASSERT_EQ(ContextSources::all().size(), std::size(stored)) << "a kind without its stored name here";
    for (const auto& [kind, name] : stored) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(ContextSources::of(kind).kind, kind);
        EXPECT_EQ(toString(kind), name);
        EXPECT_EQ(BehaviorEvent::kindFromString(name), kind);

        BehaviorEvent event;
        event.t = BehaviorTime::fromReferenceSeconds(789000000.25);
        event.kind = kind;
        event.source = "com.example.app";
        event.text = "a line";
        const std::string line = event.toJsonLine();
        EXPECT_NE(line.find("\"kind\":\"" + std::string(name) + "\""), std::string::npos) << line;
        const auto back = BehaviorEvent::fromJsonLine(line);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->kind, kind);
    }
    for (const char* unknown : {"", "AppFocus", "clipboard ", "Screen", "content"})
        EXPECT_FALSE(BehaviorEvent::kindFromString(unknown)) << unknown;
}

// The stores of a simulated desktop on a virtual clock.
class ContextSourcesStoreTest : public test::StoreFixture {};

TEST_F(ContextSourcesStoreTest, EachSwitchStoresItsOwnSetting)
{
    auto& settings = SettingsStore::shared();
    const std::pair<ContextSwitch, const Published<bool>*> cases[] = {
        {ContextSwitch::clipboard, &settings.useClipboardContext},
        {ContextSwitch::screen, &settings.useScreenContext},
        {ContextSwitch::activity, &settings.useActivityContext},
    };
    ASSERT_EQ(ContextSources::switches().size(), std::size(cases));
    for (const auto& [which, setting] : cases) {
        SCOPED_TRACE(std::string(toString(which)));
        EXPECT_EQ(ContextSources::of(which).id, which);
        EXPECT_EQ(&ContextSources::of(which).setting(settings), setting);
    }
}

// What each switch takes away when it goes off, and what the recent context's "Clear" takes: in
// memory and in the file the next launch reads, and nothing else.
TEST_F(ContextSourcesStoreTest, EachSwitchRemovesExactlyItsKinds)
{
    struct Case {
        const char* name;
        std::span<const Kind> removed;
        KindSet expected;
    };
    const Case cases[] = {
        {"clipboard", ContextSources::removedBy(ContextSwitch::clipboard), {Kind::clipboard, Kind::intent}},
        {"screen", ContextSources::removedBy(ContextSwitch::screen), {Kind::screen, Kind::docContext}},
        {"activity", ContextSources::removedBy(ContextSwitch::activity),
         {Kind::appFocus, Kind::browserView, Kind::intent, Kind::docContext}},
        {"Clear", ContextSources::clearedKinds(),
         {Kind::clipboard, Kind::intent, Kind::screen, Kind::browserView, Kind::docContext}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asSet(c.removed), c.expected);
        EXPECT_EQ(c.removed.size(), c.expected.size()) << "a kind listed twice";

        resetShared();
        std::filesystem::remove_all(eventsFile().parent_path());
        auto& store = BehaviorStore::shared();
        for (const ContextSources::Source& source : ContextSources::all()) {
            advance(1);
            store.log(source.kind, "com.example.app", "an event of " + std::string(source.name));
        }
        ASSERT_EQ(store.events.get().size(), ContextSources::all().size());

        store.forget(c.removed);
        KindSet kept;
        for (const BehaviorEvent& event : store.events.get())
            kept.insert(event.kind);
        KindSet expectedKept = everyKind();
        for (Kind kind : c.expected)
            expectedKept.erase(kind);
        EXPECT_EQ(kept, expectedKept);

        BehaviorStore::resetShared();
        KindSet onDisk;
        for (const BehaviorEvent& event : BehaviorStore::shared().events.get())
            onDisk.insert(event.kind);
        KindSet expectedOnDisk;
        for (Kind kind : expectedKept) {
            if (!ContextSources::of(kind).memoryOnly)
                expectedOnDisk.insert(kind);
        }
        EXPECT_EQ(onDisk, expectedOnDisk);
        for (Kind kind : c.expected)
            EXPECT_EQ(readFile(eventsFile()).find("an event of " + std::string(toString(kind))), std::string::npos);
    }
}

// A fresh event of each kind, alone and relevant to nothing typed, reaches the brief as its own
// sentence: no registration leaves its kind out of every brief.
TEST(ContextSourcesTest, TheBriefRendersEveryKind)
{
    const WallTime now = BehaviorTime::fromReferenceSeconds(789000000);
    for (const ContextSources::Source& source : ContextSources::all()) {
        SCOPED_TRACE(std::string(source.name));
        const std::vector<BehaviorEvent> events{
            BehaviorEvent{now - std::chrono::seconds(5), source.kind, "com.example.app",
                          "Harbour timetable for the northern ferries"}};
        const std::string sentence = SituationComposer::render(events.front(), true);
        EXPECT_NE(sentence.find("Harbour timetable for the northern ferries"), std::string::npos) << sentence;
        EXPECT_EQ(SituationComposer::compose("Dear Sam, ", events, "", 600, now, ActivityKind::other, 2, 120),
                  sentence);
    }
}

} // namespace
} // namespace veln
