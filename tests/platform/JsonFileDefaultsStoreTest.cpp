#include "platform/linux/JsonFileDefaultsStore.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace veln {
namespace {

namespace fs = std::filesystem;
using linux_platform::JsonFileDefaultsStore;
using nlohmann::json;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<fs::path> keptCopies(const fs::path& folder)
{
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            out.push_back(entry.path());
    return out;
}

class JsonFileDefaultsStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path file = dir / "config/Tarno/defaults.json";
};

TEST_F(JsonFileDefaultsStoreTest, ValuesSurviveARestartWithTheirTypes)
{
    {
        JsonFileDefaultsStore store(file);
        EXPECT_TRUE(store.keys().empty());
        store.set("enabled", true);
        store.set("forcePredictKeyCode", 53);
        store.set("model", "zuvo");
        store.set("disabledApps", json::array({"com.a", "com.b"}));
        store.set("dailyWords", json{{"2026-01-05", 12}});
        store.set("gone", 1);
        store.remove("gone");
        EXPECT_FALSE(store.lastWriteFailure());
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    JsonFileDefaultsStore reopened(file);
    EXPECT_EQ(reopened.get("enabled"), json(true));
    EXPECT_EQ(reopened.get("forcePredictKeyCode"), json(53));
    EXPECT_EQ(reopened.get("model"), json("zuvo"));
    EXPECT_EQ(reopened.get("disabledApps"), json::array({"com.a", "com.b"}));
    EXPECT_EQ(reopened.get("dailyWords"), (json{{"2026-01-05", 12}}));
    EXPECT_FALSE(reopened.get("gone"));
    EXPECT_EQ(reopened.keys(),
              (std::vector<std::string>{"dailyWords", "disabledApps", "enabled",
                                        "forcePredictKeyCode", "model"}));
}

TEST_F(JsonFileDefaultsStoreTest, EverySetAndRemoveWritesThrough)
{
    JsonFileDefaultsStore store(file);
    store.set("userProfile", "I write novels");
    EXPECT_EQ(json::parse(slurp(file)), (json{{"userProfile", "I write novels"}}));
    store.remove("userProfile");
    EXPECT_EQ(json::parse(slurp(file)), json::object());
    // A remove of an absent key still leaves a valid file.
    store.remove("never");
    EXPECT_EQ(json::parse(slurp(file)), json::object());
}

TEST_F(JsonFileDefaultsStoreTest, AnUnusableFileGivesEmptyDefaultsAndIsKeptAside)
{
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"not json", "{\"enabled\": tru"},
        {"empty", ""},
        {"array", "[1, 2]"},
        {"string", "\"enabled\""},
        {"binary", std::string("\xff\xfe\x00\x01", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir local;
        const fs::path path = local / "defaults.json";
        std::ofstream(path, std::ios::binary) << c.content;

        JsonFileDefaultsStore store(path);
        EXPECT_TRUE(store.keys().empty());
        auto kept = keptCopies(local.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(slurp(kept[0]), c.content);

        store.set("enabled", false);
        EXPECT_EQ(json::parse(slurp(path)), (json{{"enabled", false}}));
        EXPECT_EQ(slurp(kept[0]), c.content);
    }
}

TEST_F(JsonFileDefaultsStoreTest, InvalidUtf8FromOutsideIsSavedRepairedInsteadOfThrowing)
{
    JsonFileDefaultsStore store(file);
    store.set("userProfile", std::string("caf\xc3", 4));
    ASSERT_FALSE(store.lastWriteFailure());
    JsonFileDefaultsStore reopened(file);
    EXPECT_EQ(reopened.get("userProfile"), json("caf\xef\xbf\xbd"));
}

TEST_F(JsonFileDefaultsStoreTest, AFailedWriteKeepsTheValueInMemoryAndTheOldFileOnDisk)
{
    JsonFileDefaultsStore store(file);
    store.set("model", "zuvo");
    {
        AtomicFile::ScopedWriteFault fault(AtomicFile::WriteStage::sync);
        store.set("model", "drume");
    }
    ASSERT_TRUE(store.lastWriteFailure());
    EXPECT_EQ(store.lastWriteFailure()->error, AtomicFile::FileError::syncFailed);
    EXPECT_EQ(store.get("model"), json("drume"));
    EXPECT_EQ(json::parse(slurp(file)), (json{{"model", "zuvo"}}));

    store.set("enabled", true);
    EXPECT_FALSE(store.lastWriteFailure());
    EXPECT_EQ(json::parse(slurp(file)), (json{{"enabled", true}, {"model", "drume"}}));
}


// A defaults file far larger than settings can be is set aside unread (a huge file would hold up
// the launch, and even a request to quit, while it is parsed); a change that would make the file
// larger than the limit stays in memory and the file on disk keeps loading.
TEST_F(JsonFileDefaultsStoreTest, TheFileStaysWithinItsLimitOnBothSides)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file).close();
    fs::resize_file(file, JsonFileDefaultsStore::kMaxFileBytes + 1);
    JsonFileDefaultsStore huge(file);
    EXPECT_TRUE(huge.keys().empty());
    ASSERT_EQ(keptCopies(file.parent_path()).size(), 1u);
    EXPECT_FALSE(fs::exists(file));

    JsonFileDefaultsStore store(file, 1024);
    store.set("userProfile", "short");
    ASSERT_FALSE(store.lastWriteFailure());
    store.set("userProfile", std::string(2000, 'x'));
    ASSERT_TRUE(store.lastWriteFailure());
    EXPECT_EQ(store.lastWriteFailure()->osError, EFBIG);
    EXPECT_EQ(store.get("userProfile"), json(std::string(2000, 'x')));
    EXPECT_EQ(JsonFileDefaultsStore(file, 1024).get("userProfile"), json("short"));
}
} // namespace
} // namespace veln
