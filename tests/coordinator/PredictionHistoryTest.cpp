#include "coordinator/PredictionHistory.h"

#include "base/AtomicFile.h"
#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Json.h"
#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {
namespace {

PredictionRecord record(std::string suggestion, std::string outcome = "shown")
{
    PredictionRecord r;
    r.id = suggestion + "-" + outcome;
    r.suggestion = std::move(suggestion);
    r.outcome = std::move(outcome);
    return r;
}

std::vector<std::string> outcomes(const PredictionHistory& history)
{
    std::vector<std::string> out;
    for (const auto& r : history.records())
        out.push_back(r.suggestion + ":" + r.outcome);
    return out;
}

struct PredictionHistoryTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    PredictionHistory history;

    ~PredictionHistoryTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
    }
};

TEST_F(PredictionHistoryTest, AddingAShownRecordTurnsEveryEarlierShownOneIntoIgnored)
{
    struct Case {
        const char* name;
        std::vector<PredictionRecord> added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a lone shown record stays shown", {record("a")}, {"a:shown"}},
        {"every earlier shown record, not only the newest",
         {record("a"), record("b"), record("c")},
         {"a:ignored", "b:ignored", "c:shown"}},
        {"settled records keep their outcome",
         {record("a", "dismissed"), record("b", "accepted-word"), record("c")},
         {"a:dismissed", "b:accepted-word", "c:shown"}},
        {"a record made at acceptance leaves the shown one alone",
         {record("a"), record("b", "accepted-phrase")},
         {"a:shown", "b:accepted-phrase"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PredictionHistory h;
        for (const auto& r : c.added)
            h.add(r);
        EXPECT_EQ(outcomes(h), c.expected);
    }
}

TEST_F(PredictionHistoryTest, MarkOutcomeTakesTheNewestStillShownRecordWithThatExactText)
{
    struct Call {
        std::string outcome;
        std::string suggestion;
        bool answer;
    };
    struct Case {
        const char* name;
        std::vector<PredictionRecord> records; // set as they stand, without the add rule
        std::vector<Call> calls;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"empty history", {}, {{"accepted-word", "the", false}}, {}},
        {"empty suggestion", {record("")}, {{"accepted-word", "", false}}, {":shown"}},
        {"newest shown first, then the next older one",
         {record("the"), record("the"), record("the", "dismissed")},
         {{"accepted-phrase", "the", true}, {"dismissed", "the", true}, {"dismissed", "the", false}},
         {"the:dismissed", "the:accepted-phrase", "the:dismissed"}},
        {"exact text only",
         {record("the cat")},
         {{"accepted-word", "the", false}, {"accepted-word", "The cat", false}, {"accepted-word", "the cat", true}},
         {"the cat:accepted-word"}},
        {"an ignored record is never marked", {record("a", "ignored")}, {{"accepted-word", "a", false}}, {"a:ignored"}},
        {"only the final outcomes are taken",
         {record("a")},
         {{"shown", "a", false}, {"bogus", "a", false}},
         {"a:shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PredictionHistory h;
        h.records = c.records;
        for (const auto& call : c.calls)
            EXPECT_EQ(h.markOutcome(call.outcome, call.suggestion), call.answer) << call.outcome << " " << call.suggestion;
        EXPECT_EQ(outcomes(h), c.expected);
    }
}

TEST_F(PredictionHistoryTest, KeepsTheNewest500AndCountsBothAcceptances)
{
    for (int i = 0; i < 501; ++i)
        history.add(record(std::to_string(i), i % 3 == 0 ? "accepted-word" : i % 3 == 1 ? "accepted-phrase" : "dismissed"));
    ASSERT_EQ(history.records().size(), 500u);
    EXPECT_EQ(history.records().front().suggestion, "1");
    EXPECT_EQ(history.records().back().suggestion, "500");
    // Of 1..500, 333 are accepted (by word or by phrase) and 167 dismissed.
    EXPECT_EQ(history.acceptedCount(), 333u);

    history.records = {record("x", "shown"), record("y", "ignored"), record("z", "accepted")};
    EXPECT_EQ(history.acceptedCount(), 1u) << "anything that begins with accepted";
}

TEST_F(PredictionHistoryTest, MakeCutsTheTextBeforeTheCaretAndTheBrief)
{
    std::string left;
    for (int i = 0; i < 150; ++i)
        left += i % 2 ? "a" : "👍🏽";
    const std::string brief(400, 'b');
    t.clock->setWall(WallTime(std::chrono::seconds(1767603600)));
    const auto r = PredictionRecord::make("chatting in Slack", "com.tinyspeck.slackmacgap", left, brief, "next words",
                                          "shown", "llm");
    EXPECT_EQ(r.left, text::graphemeSuffix(left, 100));
    EXPECT_EQ(text::graphemeCount(r.left), 100u);
    EXPECT_EQ(r.context, std::string(300, 'b'));
    EXPECT_EQ(r.time, WallTime(std::chrono::seconds(1767603600)));
    EXPECT_EQ(r.confidence, 0.0);
    EXPECT_EQ(r.activity, "chatting in Slack");
    EXPECT_EQ(r.source, "llm");
    EXPECT_NE(r.id, PredictionRecord::make("", "", "", "", "", "shown", "llm").id);
}

struct PredictionExportTest : PredictionHistoryTest {
    test::TempDir dir;
    Environment::Override env{{{"TMPDIR", dir.path().string()}}};

    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path expectedFile() const
    {
        return folder() / "tarno-predictions-1767603600.jsonl";
    }
    std::filesystem::path folder() const { return dir.path() / ("veln-" + std::to_string(::geteuid())); }
};

TEST_F(PredictionExportTest, WritesOneObjectPerRecordWithTenKeysAndNoFinalLineFeed)
{
    t.clock->setWall(WallTime(std::chrono::milliseconds(1767603600750)));
    auto first = PredictionRecord::make("writing in Notes", "com.apple.Notes", "Meet me at", "Notes brief",
                                        "the station", "shown", "llm");
    auto second = PredictionRecord::make("", "", "tab \t \"quoted\" \xff", "", "ok/yes", "accepted-word", "foundation");
    history.add(first);
    history.add(second);

    const auto file = history.exportJSONL();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, expectedFile());
    const std::string text = read(*file);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    const auto split = text.find('\n');
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(text.find('\n', split + 1), std::string::npos) << "two lines";

    const auto a = Json::parse(text.substr(0, split));
    const auto b = Json::parse(text.substr(split + 1));
    ASSERT_TRUE(a && b);
    std::vector<std::string> keys;
    const auto ordered = nlohmann::ordered_json::parse(text.substr(0, split));
    for (auto it = ordered.begin(); it != ordered.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "time", "activity", "app", "left", "context", "suggestion",
                                              "confidence", "outcome", "source"}));
    EXPECT_EQ((*a)["id"], first.id);
    EXPECT_EQ((*a)["time"], "2026-01-05T09:00:00Z");
    EXPECT_EQ((*a)["activity"], "writing in Notes");
    EXPECT_EQ((*a)["app"], "com.apple.Notes");
    EXPECT_EQ((*a)["left"], "Meet me at");
    EXPECT_EQ((*a)["context"], "Notes brief");
    EXPECT_EQ((*a)["suggestion"], "the station");
    EXPECT_TRUE((*a)["confidence"].is_number());
    EXPECT_EQ((*a)["confidence"], 0);
    EXPECT_EQ((*a)["outcome"], "shown");
    EXPECT_EQ((*a)["source"], "llm");
    EXPECT_EQ((*b)["left"], "tab \t \"quoted\" \xef\xbf\xbd") << "ill-formed UTF-8 is repaired, the record kept";
    EXPECT_EQ((*b)["outcome"], "accepted-word");

    struct stat st {};
    ASSERT_EQ(::stat(file->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(sim::SimPlatform::current().desktop->revealedFiles(), std::vector<std::filesystem::path>{*file});
    t.loop.runPending();
    ASSERT_FALSE(DebugLog::shared().lines().empty());
    EXPECT_NE(DebugLog::shared().lines().back().find("History export written to " + file->string()), std::string::npos);
}

TEST_F(PredictionExportTest, AnEmptyHistoryWritesAnEmptyFileAndAnUnwritableFolderGivesNothing)
{
    t.clock->setWall(WallTime(std::chrono::seconds(1767603600)));
    const auto file = history.exportJSONL();
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, expectedFile());
    EXPECT_TRUE(std::filesystem::exists(*file));
    EXPECT_EQ(read(*file), "");
    EXPECT_EQ(sim::SimPlatform::current().desktop->revealedFiles().size(), 1u);

    // A regular file where the temporary folder should be: nothing is written or shown.
    const auto blocked = dir.path() / "not-a-folder";
    std::ofstream(blocked) << "x";
    Environment::Override broken{{{"TMPDIR", blocked.string()}}};
    history.add(record("a"));
    EXPECT_FALSE(history.exportJSONL());
    EXPECT_EQ(sim::SimPlatform::current().desktop->revealedFiles().size(), 1u);
}

TEST_F(PredictionExportTest, ExportsGoToAPrivateFolderUnderNamesNobodyHeldBefore)
{
    t.clock->setWall(WallTime(std::chrono::seconds(1767603600)));
    history.add(record("a"));

    // Something already at the export's name (here a link to a file elsewhere) is neither
    // followed nor replaced: the export takes the next free name.
    ASSERT_FALSE(AtomicFile::ensurePrivateFolder(folder()));
    const auto elsewhere = dir.path() / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    std::filesystem::create_symlink(elsewhere, expectedFile());
    const auto first = history.exportJSONL();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder() / "tarno-predictions-1767603600-2.jsonl");
    EXPECT_EQ(read(elsewhere), "keep");
    // A second export in the same second keeps the first one.
    const auto second = history.exportJSONL();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, folder() / "tarno-predictions-1767603600-3.jsonl");
    EXPECT_EQ(read(*first), read(*second));

    // The folder is this user's alone: a looser mode of its own is tightened...
    ::chmod(folder().c_str(), 0777);
    ASSERT_TRUE(history.exportJSONL());
    struct stat st {};
    ASSERT_EQ(::lstat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PredictionExportTest, AFolderPlantedAtThePrivatePathIsRefused)
{
    t.clock->setWall(WallTime(std::chrono::seconds(1767603600)));
    history.add(record("a"));
    // A link planted where the private folder goes, pointing at a folder others can read.
    const auto open = dir.path() / "open";
    std::filesystem::create_directory(open);
    ::chmod(open.c_str(), 0777);
    std::filesystem::create_directory_symlink(open, folder());
    EXPECT_FALSE(history.exportJSONL());
    EXPECT_TRUE(std::filesystem::is_empty(open));
    EXPECT_TRUE(sim::SimPlatform::current().desktop->revealedFiles().empty());
    t.loop.runPending();
    ASSERT_FALSE(DebugLog::shared().lines().empty());
    EXPECT_NE(DebugLog::shared().lines().back().find("History export failed"), std::string::npos);
}

} // namespace
} // namespace veln
