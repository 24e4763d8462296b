#include "base/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr std::size_t kLimit = 1 << 20;

std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned modeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the process umask; a permissive umask must not loosen what we create.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

TEST(AtomicFileTest, WriteCreatesPrivateFileAndFoldersWhateverTheUmask)
{
    TempDir dir;
    ScopedUmask mask(0);
    const fs::path file = dir / "a/b/state.json";

    ASSERT_FALSE(AtomicFile::atomicWrite(file, "{\"x\":1}"));

    EXPECT_EQ(slurp(file), "{\"x\":1}");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(dir / "a/b"), 0700u);
    EXPECT_EQ(namesIn(dir / "a/b"), std::vector<std::string>{"state.json"});
}

TEST(AtomicFileTest, WriteLeavesAnExistingFolderItsMode)
{
    TempDir dir;
    fs::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 0755);

    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "shared/f", "x"));
    EXPECT_EQ(modeOf(dir / "shared"), 0755u);
}

TEST(AtomicFileTest, WriteReplacesTheWholeFileIncludingALongerOldOne)
{
    TempDir dir;
    const fs::path file = dir / "f.json";
    ASSERT_FALSE(AtomicFile::atomicWrite(file, std::string(100000, 'a')));
    ASSERT_FALSE(AtomicFile::atomicWrite(file, "short"));
    EXPECT_EQ(slurp(file), "short");
    ASSERT_FALSE(AtomicFile::atomicWrite(file, ""));
    EXPECT_EQ(slurp(file), "");
}

TEST(AtomicFileTest, FailureBeforeTheRenameKeepsTheOldFileAndLeavesNoTemp)
{
    struct Case {
        const char* name;
        AtomicFile::WriteStage stage;
        AtomicFile::FileError expected;
    };
    const Case cases[] = {
        {"write", AtomicFile::WriteStage::write, AtomicFile::FileError::writeFailed},
        {"sync", AtomicFile::WriteStage::sync, AtomicFile::FileError::syncFailed},
        {"rename", AtomicFile::WriteStage::rename, AtomicFile::FileError::renameFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "ngram.json";
        ASSERT_FALSE(AtomicFile::atomicWrite(file, "old content"));

        std::optional<AtomicFile::Failure> failure;
        {
            AtomicFile::ScopedWriteFault fault(c.stage);
            failure = AtomicFile::atomicWrite(file, "new content");
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->error, c.expected);
        EXPECT_EQ(failure->osError, EIO);
        EXPECT_NE(failure->text().find("Input/output error"), std::string::npos) << failure->text();
        EXPECT_EQ(slurp(file), "old content");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ngram.json"});
    }
}

TEST(AtomicFileTest, WriteFailsWhenTheFolderIsAFile)
{
    TempDir dir;
    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "plain", "x"));
    auto failure = AtomicFile::atomicWrite(dir / "plain/child.json", "y");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error, AtomicFile::FileError::createFolderFailed);
    EXPECT_EQ(slurp(dir / "plain"), "x");
}

TEST(AtomicFileTest, WriteOverASymlinkReplacesTheLinkNotItsTarget)
{
    TempDir dir;
    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "victim", "precious"));
    fs::create_symlink(dir / "victim", dir / "state.json");

    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "state.json", "new"));
    EXPECT_EQ(slurp(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "state.json"));
    EXPECT_EQ(slurp(dir / "state.json"), "new");
}

TEST(AtomicFileTest, ReadTellsMissingFromUnreadable)
{
    TempDir dir;
    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "ok", std::string("a\0b", 3)));
    fs::create_directory(dir / "folder");

    auto ok = AtomicFile::read(dir / "ok", kLimit);
    EXPECT_EQ(ok.status, AtomicFile::ReadStatus::ok);
    EXPECT_EQ(ok.bytes, std::string("a\0b", 3));
    EXPECT_EQ(AtomicFile::read(dir / "none", kLimit).status, AtomicFile::ReadStatus::missing);
    EXPECT_EQ(AtomicFile::read(dir / "folder", kLimit).status, AtomicFile::ReadStatus::unreadable);
}

TEST(AtomicFileTest, RefusedContentIsMovedAsideAndNeverOverwritten)
{
    TempDir dir;
    const fs::path file = dir / "corrections.json";
    auto reject = [](const std::string&) { return false; };

    ASSERT_FALSE(AtomicFile::atomicWrite(file, "garbage 1"));
    auto first = AtomicFile::readOrMoveAside(file, kLimit, reject);
    ASSERT_EQ(first.status, AtomicFile::LoadStatus::movedAside);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first.keptAt.parent_path(), dir.path());
    EXPECT_EQ(first.keptAt.filename().string().rfind("corrections.json.corrupt-", 0), 0u);
    EXPECT_EQ(slurp(first.keptAt), "garbage 1");

    // A second bad file within the same second must not replace the first copy.
    ASSERT_FALSE(AtomicFile::atomicWrite(file, "garbage 2"));
    auto second = AtomicFile::readOrMoveAside(file, kLimit, reject);
    ASSERT_EQ(second.status, AtomicFile::LoadStatus::movedAside);
    EXPECT_NE(second.keptAt, first.keptAt);
    EXPECT_EQ(slurp(first.keptAt), "garbage 1");
    EXPECT_EQ(slurp(second.keptAt), "garbage 2");
}

TEST(AtomicFileTest, AcceptedAndMissingFilesStayWhereTheyAre)
{
    TempDir dir;
    const fs::path file = dir / "events.json";
    std::string seen;
    auto accept = [&](const std::string& bytes) {
        seen = bytes;
        return true;
    };

    EXPECT_EQ(AtomicFile::readOrMoveAside(file, kLimit, accept).status, AtomicFile::LoadStatus::missing);
    ASSERT_FALSE(AtomicFile::atomicWrite(file, "[]"));
    EXPECT_EQ(AtomicFile::readOrMoveAside(file, kLimit, accept).status, AtomicFile::LoadStatus::ok);
    EXPECT_EQ(seen, "[]");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"events.json"});
}

TEST(AtomicFileTest, AFileOverItsLimitIsNeitherReadNorParsedButSetAside)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::size_t size;
        bool sparse;
        AtomicFile::ReadStatus status;
    };
    const Case cases[] = {
        {"at the limit", 4096, false, AtomicFile::ReadStatus::ok},
        {"one byte over", 4097, false, AtomicFile::ReadStatus::tooLarge},
        // Announced by its size: refused without reading a byte of it.
        {"a huge sparse file", std::size_t(1) << 40, true, AtomicFile::ReadStatus::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "defaults.json";
        fs::remove(file);
        if (c.sparse) {
            std::ofstream(file).close();
            fs::resize_file(file, c.size);
        } else {
            ASSERT_FALSE(AtomicFile::atomicWrite(file, std::string(c.size, 'x')));
        }
        const auto read = AtomicFile::read(file, 4096);
        EXPECT_EQ(read.status, c.status);
        if (c.status == AtomicFile::ReadStatus::tooLarge) {
            EXPECT_TRUE(read.bytes.empty());
        }

        bool asked = false;
        const auto load = AtomicFile::readOrMoveAside(file, 4096, [&](const std::string&) {
            asked = true;
            return true;
        });
        const bool tooLarge = c.status == AtomicFile::ReadStatus::tooLarge;
        EXPECT_EQ(asked, !tooLarge);
        EXPECT_EQ(load.status, tooLarge ? AtomicFile::LoadStatus::movedAside : AtomicFile::LoadStatus::ok);
        EXPECT_EQ(fs::exists(file), !tooLarge);
        if (tooLarge) {
            EXPECT_EQ(fs::file_size(load.keptAt), c.size);
        }
    }
}

// Temporary files of writes that never finished (the process died) are swept when the store
// loads; one a live writer still holds, and every other file, stays.
TEST(AtomicFileTest, LoadingSweepsTheTemporaryFilesOfInterruptedWrites)
{
    TempDir dir;
    const fs::path file = dir / "ngram.json";
    ASSERT_FALSE(AtomicFile::atomicWrite(file, "{}"));
    const std::vector<std::string> stale = {".ngram.json.tmp-a1B2c3", ".ngram.json.tmp-ZZZZZZ"};
    const std::vector<std::string> others = {
        ".ngram.json.tmp-abc",          // not a name of ours
        ".ngram.json.tmp-abcdefg",      // nor this
        ".events.jsonl.tmp-a1B2c3",     // another store's
        "ngram.json.tmp-a1B2c3",        // not hidden
        "ngram.json.corrupt-1767603600", // a file kept aside is the user's to look at
    };
    for (const auto& name : stale)
        std::ofstream(dir / name) << "half a model";
    for (const auto& name : others)
        std::ofstream(dir / name) << "keep";
    fs::create_symlink(dir / "ngram.json", dir / ".ngram.json.tmp-LINKED");

    // A writer in another process holds its temporary file locked until it renames it.
    auto live = AtomicFile::PendingFile::createBeside(file);
    ASSERT_TRUE(live);
    const std::string liveName = live->temporaryPath().filename().string();

    EXPECT_EQ(AtomicFile::readOrMoveAside(file, kLimit, [](const std::string&) { return true; }).status,
              AtomicFile::LoadStatus::ok);
    std::vector<std::string> expected = others;
    expected.push_back(".ngram.json.tmp-LINKED");
    expected.push_back(liveName);
    expected.push_back("ngram.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);

    live->abandon();
    EXPECT_EQ(AtomicFile::sweepTemporaries(file), 0u);
    EXPECT_TRUE(fs::exists(dir / "ngram.json"));
}

TEST(AtomicFileTest, AnUnreadableFileIsMovedAsideWithoutAskingTheParser)
{
    TempDir dir;
    fs::create_directory(dir / "state.json");
    bool asked = false;
    auto result = AtomicFile::readOrMoveAside(dir / "state.json", kLimit, [&](const std::string&) {
        asked = true;
        return true;
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(result.status, AtomicFile::LoadStatus::movedAside);
    EXPECT_TRUE(fs::is_directory(result.keptAt));
}

TEST(AtomicFileTest, AppendCreatesPrivateFileAndAddsMissingNewlines)
{
    TempDir dir;
    ScopedUmask mask(0);
    const fs::path file = dir / "logs/tarno_live.log";

    ASSERT_FALSE(AtomicFile::appendSecure(file, "one"));
    ASSERT_FALSE(AtomicFile::appendSecure(file, "two\n"));
    ASSERT_FALSE(AtomicFile::appendSecure(file, ""));

    EXPECT_EQ(slurp(file), "one\ntwo\n\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(dir / "logs"), 0700u);
}

TEST(AtomicFileTest, AppendTightensALooseExistingLog)
{
    TempDir dir;
    const fs::path file = dir / "activity.log";
    std::ofstream(file) << "old\n";
    ::chmod(file.c_str(), 0644);

    ASSERT_FALSE(AtomicFile::appendSecure(file, "new"));
    EXPECT_EQ(slurp(file), "old\nnew\n");
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST(AtomicFileTest, AppendRefusesSymlinksAndSpecialFiles)
{
    TempDir dir;
    ASSERT_FALSE(AtomicFile::atomicWrite(dir / "target", "keep"));
    fs::create_symlink(dir / "target", dir / "link.log");
    fs::create_symlink(dir / "nowhere", dir / "dangling.log");
    ASSERT_EQ(::mkfifo((dir / "fifo.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "read-fifo.log").c_str(), 0600), 0);
    const int reader = ::open((dir / "read-fifo.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    struct Case {
        const char* name;
        AtomicFile::FileError expected;
    };
    const Case cases[] = {
        {"link.log", AtomicFile::FileError::openFailed},
        {"dangling.log", AtomicFile::FileError::openFailed},
        // Without a reader the non-blocking open itself fails; with one, the type check refuses.
        {"fifo.log", AtomicFile::FileError::openFailed},
        {"read-fifo.log", AtomicFile::FileError::notRegularFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto failure = AtomicFile::appendSecure(dir / c.name, "line");
        ASSERT_TRUE(failure);
        EXPECT_EQ(AtomicFile::toString(failure->error), AtomicFile::toString(c.expected));
    }
    ::close(reader);
    EXPECT_EQ(slurp(dir / "target"), "keep");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A private folder is this user's alone however it was found: one of theirs is tightened; a
// symbolic link in its place is refused and what it points to is left as it is, and so is a folder
// someone else owns or a file in its place.
TEST(AtomicFileTest, APrivateFolderIsTightenedOnlyWhenItIsTheUsersOwnRealFolder)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        bool accepted;
        fs::path looseFolder; // a folder left at 0777 whatever happens
    };
    const fs::path target = dir / "elsewhere";
    fs::create_directory(target);
    ::chmod(target.c_str(), 0777);
    const Case cases[] = {
        {"missing", [&] { return dir / "new" / "Tarno"; }, true, {}},
        {"the user's own, open to everyone",
         [&] {
             fs::create_directory(dir / "open");
             ::chmod((dir / "open").c_str(), 0777);
             return dir / "open";
         },
         true, {}},
        {"a symbolic link to an open folder",
         [&] {
             fs::create_directory_symlink(target, dir / "link");
             return dir / "link";
         },
         false, target},
        {"a file in its place",
         [&] {
             EXPECT_FALSE(AtomicFile::atomicWrite(dir / "file", "x"));
             return dir / "file";
         },
         false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = c.make();
        EXPECT_EQ(!AtomicFile::ensurePrivateFolder(folder), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(modeOf(folder), 0700u);
        }
        if (!c.looseFolder.empty()) {
            EXPECT_EQ(modeOf(c.looseFolder), 0777u) << "never followed";
        }
    }
    // Someone else's folder (only root can make one here) keeps its mode.
    if (::geteuid() == 0) {
        fs::create_directory(dir / "theirs");
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        ::chmod((dir / "theirs").c_str(), 0777);
        EXPECT_TRUE(AtomicFile::ensurePrivateFolder(dir / "theirs"));
        EXPECT_EQ(modeOf(dir / "theirs"), 0777u);
    }
}

} // namespace
} // namespace veln
