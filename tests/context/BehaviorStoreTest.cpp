#include "context/BehaviorStore.h"

#include "StoreFixture.h"

#include "base/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace veln {
namespace {

using Kind = BehaviorEvent::Kind;

class BehaviorStoreTest : public test::StoreFixture {
protected:
    BehaviorStore& store() { return BehaviorStore::shared(); }
    const std::vector<CaptureLog::Record>& records() { return CaptureLog::shared().records.get(); }
    const std::vector<ActivityStream::Entry>& feed() { return ActivityStream::shared().entries.get(); }

    // The store as the next launch would see it.
    std::vector<BehaviorEvent> reload()
    {
        BehaviorStore::resetShared();
        return store().events.get();
    }

    static std::string line(double t, const std::string& kind, const std::string& text)
    {
        nlohmann::ordered_json j;
        j["t"] = t;
        j["kind"] = kind;
        j["source"] = "com.example.app";
        j["text"] = text;
        return j.dump();
    }

    // Reference seconds of the virtual clock now.
    double nowReference() { return BehaviorTime::referenceSeconds(loop.clock->wallNow()); }
};

TEST_F(BehaviorStoreTest, FiltersEachOffer)
{
    const std::string thousand(1000, 'a');
    struct Offer {
        double after; // seconds to advance first
        Kind kind;
        std::string text;
    };
    struct Case {
        const char* name;
        std::vector<Offer> offers;
        std::size_t kept;
        CaptureLog::Status status; // of the last record
        std::optional<std::string> reason;
        std::size_t chars;
        std::string sample;
    };
    const Case cases[] = {
        {"one character", {{0, Kind::appFocus, " x "}}, 0, CaptureLog::Status::dropped, "too-short", 1, "x"},
        {"only spaces", {{0, Kind::appFocus, "   \n"}}, 0, CaptureLog::Status::dropped, "too-short", 0, ""},
        {"two characters", {{0, Kind::appFocus, "ok"}}, 1, CaptureLog::Status::captured, std::nullopt, 2, "ok"},
        {"two emoji are two characters", {{0, Kind::appFocus, "\U0001F600\U0001F600"}}, 1, CaptureLog::Status::captured,
         std::nullopt, 2, "\U0001F600\U0001F600"},
        {"long text is cut to 400", {{0, Kind::clipboard, thousand}}, 1, CaptureLog::Status::captured, std::nullopt, 400,
         std::string(80, 'a')},
        {"long duplicate counts the offered text", {{0, Kind::clipboard, thousand}, {30, Kind::clipboard, thousand}}, 1,
         CaptureLog::Status::dropped, "deduped", 1000, std::string(80, 'a')},
        {"same text 30 s apart", {{0, Kind::screen, "Reading mail"}, {30, Kind::screen, "Reading mail"}}, 1,
         CaptureLog::Status::dropped, "deduped", 12, "Reading mail"},
        {"same text 90 s apart", {{0, Kind::screen, "Reading mail"}, {90, Kind::screen, "Reading mail"}}, 2,
         CaptureLog::Status::captured, std::nullopt, 12, "Reading mail"},
        {"same text under another kind", {{0, Kind::screen, "Reading mail"}, {1, Kind::appFocus, "Reading mail"}}, 2,
         CaptureLog::Status::captured, std::nullopt, 12, "Reading mail"},
        {"surrounding white space is no difference",
         {{0, Kind::clipboard, "copied words"}, {5, Kind::clipboard, "\n  copied words \t"}}, 1,
         CaptureLog::Status::dropped, "deduped", 12, "copied words"},
        {"letter case is a difference", {{0, Kind::clipboard, "copied words"}, {5, Kind::clipboard, "Copied words"}}, 2,
         CaptureLog::Status::captured, std::nullopt, 12, "Copied words"},
        {"sensitive text", {{0, Kind::clipboard, "my IBAN is GB00 1234"}}, 0, CaptureLog::Status::dropped, "sensitive",
         20, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetShared();
        std::filesystem::remove(eventsFile());
        for (const Offer& offer : c.offers) {
            advance(offer.after);
            store().log(offer.kind, "com.example.app", offer.text);
        }
        EXPECT_EQ(store().events.get().size(), c.kept);
        ASSERT_EQ(records().size(), c.offers.size());
        const CaptureLog::Record& last = records().back();
        EXPECT_EQ(last.status, c.status);
        EXPECT_EQ(last.reason, c.reason);
        EXPECT_EQ(last.chars, c.chars);
        EXPECT_EQ(last.sample, c.sample);
        EXPECT_TRUE(Uuid::isValid(last.id));
        EXPECT_EQ(last.source, std::string(toString(c.offers.back().kind)) + " \u00B7 com.example.app");
        // Only kept events reach the feed.
        EXPECT_EQ(feed().size(), c.kept);
    }
}

TEST_F(BehaviorStoreTest, KeepsTheEventAsOffered)
{
    store().log(Kind::browserView, "  com.browser ", "  Looking at Docs \u2014 docs.example.com \n");
    ASSERT_EQ(store().events.get().size(), 1u);
    const BehaviorEvent& e = store().events.get().front();
    EXPECT_EQ(e.source, "  com.browser ");
    EXPECT_EQ(e.text, "Looking at Docs \u2014 docs.example.com");
    EXPECT_EQ(e.t, loop.clock->wallNow());
    EXPECT_EQ(records().back().source, "browserView \u00B7   com.browser ");
    ASSERT_EQ(feed().size(), 1u);
    EXPECT_EQ(feed().back().line, "Looking at Docs");

    // Ill-formed bytes from a producer are repaired before they are kept or written.
    store().log(Kind::appFocus, "com.app", "Writing \xFF in Notes");
    EXPECT_EQ(store().events.get().back().text, "Writing \uFFFD in Notes");
    EXPECT_EQ(reload().back().text, "Writing \uFFFD in Notes");
}

TEST_F(BehaviorStoreTest, WritesTheTwoTimeBases)
{
    // The virtual clock starts at 2026-01-05 09:00:00 UTC.
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    const BehaviorEvent& e = store().events.get().front();
    EXPECT_DOUBLE_EQ(e.id(), 1767603600.0);

    auto fileLines = lines(readFile(eventsFile()));
    ASSERT_EQ(fileLines.size(), 1u);
    EXPECT_EQ(fileLines[0],
              R"({"t":789296400.0,"kind":"appFocus","source":"com.app","text":"Writing in Mail"})");

    advance(0.123456789);
    store().log(Kind::appFocus, "com.app", "Writing in Notes");
    auto written = nlohmann::json::parse(lines(readFile(eventsFile()))[1]);
    EXPECT_NEAR(written["t"].get<double>(), 789296400.123456789, 1e-6);
    // What is reloaded is exactly what was kept.
    auto before = store().events.get();
    auto after = reload();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].t, before[0].t);
    EXPECT_EQ(after[1].t, before[1].t);
}

TEST_F(BehaviorStoreTest, MemoryOnlyKindsNeverReachTheFile)
{
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    store().log(Kind::browserView, "com.browser", "Looking at Docs");
    store().log(Kind::clipboard, "com.app", "copied words");
    store().log(Kind::docContext, "plan.docx", "Editing plan.docx");
    store().log(Kind::intent, "com.notes", "Pasting from Notes");
    store().log(Kind::screen, "com.app", "Reading the harbour timetable");
    EXPECT_EQ(store().events.get().size(), 6u);
    EXPECT_EQ(store().recent(900, 40).size(), 6u);
    EXPECT_EQ(feed().size(), 6u);

    std::string file = readFile(eventsFile());
    EXPECT_EQ(lines(file).size(), 2u);
    EXPECT_EQ(file.find("copied words"), std::string::npos);
    EXPECT_EQ(file.find("Reading the harbour"), std::string::npos);

    auto after = reload();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].kind, Kind::appFocus);
    EXPECT_EQ(after[1].kind, Kind::browserView);
}

TEST_F(BehaviorStoreTest, FileIsPrivate)
{
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    EXPECT_EQ(mode(eventsFile()), 0600u);
    EXPECT_EQ(mode(eventsFile().parent_path()), 0700u);
}

// The support folder holds what the user did: found open to others, it is closed at first use.
TEST_F(BehaviorStoreTest, AnOpenSupportFolderIsMadePrivate)
{
    const auto folder = eventsFile().parent_path();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(eventsFile()), 0600u);
}

TEST_F(BehaviorStoreTest, LoadLosesOnlyTheBadLines)
{
    const double now = nowReference();
    std::string file;
    file += line(now - 30000, "appFocus", "too old") + "\n";
    file += line(now - 100, "appFocus", "first") + "\n";
    file += "\n";
    file += line(now - 90, "teleport", "unknown kind") + "\n";
    file += "{\"t\":" + std::to_string(now - 80) + ",\"kind\":\"appFocus\",\"source\":\"x\",\"text\":\"bad \xFF byte\"}\n";
    file += "{\"t\":\"yesterday\",\"kind\":\"appFocus\",\"source\":\"x\",\"text\":\"mistyped\"}\n";
    file += "{\"kind\":\"appFocus\",\"source\":\"x\",\"text\":\"no time\"}\n";
    file += "not json at all\n";
    file += line(now - 70, "clipboard", "memory kind from elsewhere") + "\n";
    file += R"({"t":)" + std::to_string(now - 60) + R"(,"kind":"search","source":"s","text":"second","extra":1})" + "\n";
    file += line(now - 50, "browserView", "third");
    file.resize(file.size() - 10); // a torn last line
    writeFile(eventsFile(), file);

    auto loaded = store().events.get();
    std::vector<std::string> texts;
    for (const auto& e : loaded)
        texts.push_back(e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "memory kind from elsewhere", "second"}));

    // The file is compacted: old, broken and memory-only lines are gone, and appends start clean.
    auto compacted = lines(readFile(eventsFile()));
    ASSERT_EQ(compacted.size(), 2u);
    EXPECT_NE(compacted[0].find("\"first\""), std::string::npos);
    EXPECT_NE(compacted[1].find("\"second\""), std::string::npos);

    store().log(Kind::appFocus, "com.app", "after load");
    EXPECT_EQ(reload().back().text, "after load");
}

TEST_F(BehaviorStoreTest, TornLineIsNotMergedWithTheNextAppend)
{
    store().log(Kind::appFocus, "com.app", "first");
    // A write cut short (a full disk, a crash of another writer) leaves half a line behind.
    {
        std::ofstream out(eventsFile(), std::ios::binary | std::ios::app);
        out << R"({"t":789296400.0,"kind":"appFo)";
    }
    advance(1);
    store().log(Kind::appFocus, "com.app", "second");
    auto after = reload();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].text, "first");
    EXPECT_EQ(after[1].text, "second");
}

// Something no read will ever take stands where the file should be: it is kept aside and the
// session's events go to a new file. (A file of mode 000 is the same case for a user, but the
// tests run as root, who reads it anyway.)
TEST_F(BehaviorStoreTest, UnreadableFileGivesAnEmptyStoreAndIsSetAside)
{
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(eventsFile()); }, std::filesystem::file_type::directory},
        {"a pipe nobody writes to",
         [&] {
             std::filesystem::create_directories(eventsFile().parent_path());
             ASSERT_EQ(::mkfifo(eventsFile().c_str(), 0600), 0);
         },
         std::filesystem::file_type::fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetShared();
        std::filesystem::remove_all(eventsFile().parent_path());
        c.plant();
        EXPECT_TRUE(store().events.get().empty());
        store().log(Kind::appFocus, "com.app", "Writing in Mail");
        EXPECT_EQ(store().events.get().size(), 1u);

        EXPECT_TRUE(std::filesystem::is_regular_file(eventsFile())) << "a new file";
        std::size_t keptAside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(eventsFile().parent_path()))
            keptAside += entry.path().filename().string().starts_with("events.jsonl.corrupt-")
                                 && entry.symlink_status().type() == c.type
                             ? 1
                             : 0;
        EXPECT_EQ(keptAside, 1u);
        const auto after = reload();
        ASSERT_EQ(after.size(), 1u) << "the session's event was stored";
        EXPECT_EQ(after[0].text, "Writing in Mail");
    }
}

// Forgetting kinds (a context source switched off) takes them from memory and from the file at
// once; the other kinds stay in both.
TEST_F(BehaviorStoreTest, ForgetTakesKindsFromMemoryAndFile)
{
    struct Case {
        const char* name;
        std::vector<Kind> forgotten;
        bool fileUnread; // the file could not be read at load
        std::vector<std::string> kept;   // texts left in memory, oldest first
        std::vector<std::string> onDisk; // texts the next launch finds
    };
    const Case cases[] = {
        {"activity", {Kind::appFocus, Kind::browserView, Kind::intent, Kind::docContext}, false,
         {"copied figures", "reading tides"}, {}},
        {"clipboard", {Kind::clipboard, Kind::intent}, false,
         {"Writing in Mail", "Looking at tours", "reading tides", "the ferry document"},
         {"Writing in Mail", "Looking at tours"}},
        {"nothing of these kinds", {Kind::search}, false,
         {"Writing in Mail", "copied figures", "Looking at tours", "reading tides", "About to reference", "the ferry document"},
         {"Writing in Mail", "Looking at tours"}},
        {"a file never read goes whole", {Kind::browserView}, true,
         {"Writing in Mail", "copied figures", "reading tides", "About to reference", "the ferry document"},
         {"Writing in Mail"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetShared();
        std::filesystem::remove_all(eventsFile().parent_path());
        if (c.fileUnread) {
            writeFile(eventsFile(), line(nowReference() - 10, "browserView", "Looking at an unread page") + "\n");
            AtomicFile::ScopedReadFault fault;
            ASSERT_TRUE(store().events.get().empty());
        }
        const std::pair<Kind, std::string> offered[] = {
            {Kind::appFocus, "Writing in Mail"},   {Kind::clipboard, "copied figures"},
            {Kind::browserView, "Looking at tours"}, {Kind::screen, "reading tides"},
            {Kind::intent, "About to reference"},  {Kind::docContext, "the ferry document"},
        };
        for (const auto& [kind, text] : offered) {
            if (c.fileUnread && kind == Kind::browserView)
                continue;
            advance(1);
            store().log(kind, "com.app", text);
        }
        store().forget(c.forgotten);

        std::vector<std::string> kept;
        for (const auto& e : store().events.get())
            kept.push_back(e.text);
        EXPECT_EQ(kept, c.kept);
        const std::string file = readFile(eventsFile());
        EXPECT_EQ(file.find("Looking at an unread page"), std::string::npos);
        std::vector<std::string> onDisk;
        for (const auto& e : reload())
            onDisk.push_back(e.text);
        EXPECT_EQ(onDisk, c.onDisk);
    }
}

TEST_F(BehaviorStoreTest, AgeAndCapLimits)
{
    const double now = nowReference();
    std::string file;
    for (int i = 0; i < 900; ++i)
        file += line(now - 900 + i, "appFocus", "event " + std::to_string(i)) + "\n";
    writeFile(eventsFile(), file);
    auto loaded = store().events.get();
    ASSERT_EQ(loaded.size(), 800u);
    EXPECT_EQ(loaded.front().text, "event 100");

    store().log(Kind::appFocus, "com.app", "one more");
    ASSERT_EQ(store().events.get().size(), 800u);
    EXPECT_EQ(store().events.get().front().text, "event 101");
    EXPECT_EQ(store().events.get().back().text, "one more");

    // Exactly six hours old still counts; older is gone at the next log.
    advance(21600);
    store().log(Kind::appFocus, "com.app", "six hours later");
    auto kept = store().events.get();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front().text, "one more");
    advance(0.5);
    store().log(Kind::appFocus, "com.app", "a moment later");
    kept = store().events.get();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.front().text, "six hours later");
}

TEST_F(BehaviorStoreTest, FileStaysBounded)
{
    for (int i = 0; i < 2100; ++i) {
        advance(1);
        store().log(Kind::appFocus, "com.app", "event " + std::to_string(i));
    }
    auto fileLines = lines(readFile(eventsFile()));
    EXPECT_LE(fileLines.size(), BehaviorStore::compactAfterLines);
    EXPECT_GE(fileLines.size(), BehaviorStore::cap);
    auto after = reload();
    ASSERT_EQ(after.size(), 800u);
    EXPECT_EQ(after.back().text, "event 2099");
    EXPECT_EQ(after.front().text, "event 1300");
}

TEST_F(BehaviorStoreTest, RecentIsNewestFirst)
{
    advance(0);
    store().log(Kind::appFocus, "com.app", "from long ago");
    advance(2000);
    for (int i = 0; i < 60; ++i) {
        advance(10);
        store().log(Kind::appFocus, "com.app", "event " + std::to_string(i));
    }
    auto recent = store().recent(900, 40);
    ASSERT_EQ(recent.size(), 40u);
    EXPECT_EQ(recent.front().text, "event 59");
    EXPECT_EQ(recent.back().text, "event 20");

    struct Case {
        const char* name;
        double within;
        int limit;
        std::size_t size;
    };
    const Case cases[] = {
        {"limit zero", 900, 0, 0}, {"negative limit", 900, -3, 0}, {"span covers all recent", 600, 100, 60},
        {"span of 95 s", 95, 100, 10}, {"span covers the old one", 5000, 100, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store().recent(c.within, c.limit).size(), c.size);
    }
}

TEST_F(BehaviorStoreTest, PausedStoreLeavesNoTrace)
{
    store().enabled = false;
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    EXPECT_TRUE(store().events.get().empty());
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(feed().empty());
    EXPECT_FALSE(std::filesystem::exists(eventsFile()));

    store().enabled = true;
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    EXPECT_EQ(store().events.get().size(), 1u);
    // Pausing is not remembered across launches.
    BehaviorStore::resetShared();
    EXPECT_TRUE(store().enabled.get());
}

TEST_F(BehaviorStoreTest, WipeForgetsEventsOnly)
{
    store().log(Kind::appFocus, "com.app", "Writing in Mail");
    store().log(Kind::clipboard, "com.app", "copied words");
    store().wipe();
    EXPECT_TRUE(store().events.get().empty());
    EXPECT_FALSE(std::filesystem::exists(eventsFile()));
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(feed().size(), 2u);
    // Wiping twice (no file) is harmless, and logging goes on.
    store().wipe();
    store().log(Kind::appFocus, "com.app", "Writing in Notes");
    EXPECT_EQ(reload().size(), 1u);
}

TEST(BehaviorEventTest, KindNamesAndLines)
{
    for (Kind kind : BehaviorEvent::allKinds)
        EXPECT_EQ(BehaviorEvent::kindFromString(toString(kind)), kind);
    EXPECT_FALSE(BehaviorEvent::kindFromString("AppFocus"));
    EXPECT_FALSE(BehaviorEvent::kindFromString(""));

    struct Case {
        const char* name;
        std::string line;
        bool ok;
    };
    const Case cases[] = {
        {"complete", R"({"t":1.5,"kind":"search","source":"s","text":"x"})", true},
        {"keys in any order", R"({"text":"x","source":"s","kind":"search","t":1})", true},
        {"integer time", R"({"t":100,"kind":"search","source":"s","text":"x"})", true},
        {"missing source", R"({"t":1.5,"kind":"search","text":"x"})", false},
        {"number as text", R"({"t":1.5,"kind":"search","source":"s","text":5})", false},
        {"time beyond the clock", R"({"t":1e300,"kind":"search","source":"s","text":"x"})", false},
        {"array", R"([1,2])", false},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BehaviorEvent::fromJsonLine(c.line).has_value(), c.ok);
    }
}


// A file the store could not read at load (a transient error) holds lines it never saw: compaction
// must not replace them with the memory's few.
TEST_F(BehaviorStoreTest, AFileThatWasNotReadWholeIsNeverRewritten)
{
    const double now = nowReference();
    std::string file;
    for (int i = 0; i < 10; ++i)
        file += line(now - 100 + i, "appFocus", "unread " + std::to_string(i)) + "\n";
    writeFile(eventsFile(), file);
    {
        AtomicFile::ScopedReadFault fault;
        EXPECT_TRUE(store().events.get().empty());
    }
    for (std::size_t i = 0; i < BehaviorStore::compactAfterLines + 10; ++i) {
        advance(1);
        store().log(Kind::appFocus, "com.app", "event " + std::to_string(i));
    }
    const std::string after = readFile(eventsFile());
    EXPECT_TRUE(after.starts_with(file)) << "the lines never read are still there";
    EXPECT_EQ(lines(after).size(), 10 + BehaviorStore::compactAfterLines + 10);
    // The next launch reads it whole and compacts it as usual.
    EXPECT_EQ(reload().size(), BehaviorStore::cap);
    EXPECT_EQ(lines(readFile(eventsFile())).size(), BehaviorStore::cap);
}

// An "events.jsonl" far larger than the store ever writes is set aside unread; the store starts a
// new one. Temporary files of rewrites that never finished are removed at load.
TEST_F(BehaviorStoreTest, AnOversizedFileIsSetAsideAndLeftoverTemporaryFilesSwept)
{
    std::filesystem::create_directories(eventsFile().parent_path());
    std::ofstream(eventsFile()).close();
    std::filesystem::resize_file(eventsFile(), BehaviorStore::maxFileBytes + 1);
    const auto leftover = eventsFile().parent_path() / ".events.jsonl.tmp-Ab12Cd";
    writeFile(leftover, "half a rewrite");

    EXPECT_TRUE(store().events.get().empty());
    EXPECT_FALSE(std::filesystem::exists(leftover));
    std::size_t keptAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(eventsFile().parent_path()))
        keptAside += entry.path().filename().string().starts_with("events.jsonl.corrupt-") ? 1 : 0;
    EXPECT_EQ(keptAside, 1u);
    store().log(Kind::appFocus, "com.app", "a new start");
    EXPECT_EQ(lines(readFile(eventsFile())).size(), 1u);
    EXPECT_EQ(reload().size(), 1u);
}

// Spans the clock cannot hold, in either direction, or no number at all: a clear answer each.
TEST_F(BehaviorStoreTest, RecentTakesAnySpan)
{
    for (int i = 0; i < 3; ++i) {
        advance(10);
        store().log(Kind::appFocus, "com.app", "event " + std::to_string(i));
    }
    struct Case {
        const char* name;
        double within;
        std::size_t size;
    };
    const Case cases[] = {
        {"infinite", std::numeric_limits<double>::infinity(), 3},
        {"largest double", std::numeric_limits<double>::max(), 3},
        {"a million years", 3.2e13, 3},
        {"minus infinity", -std::numeric_limits<double>::infinity(), 0},
        {"a huge negative span", -1e300, 0},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
        {"zero takes the event of this instant", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store().recent(c.within, 10).size(), c.size);
    }
}
} // namespace
} // namespace veln
