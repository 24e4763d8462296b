// The desktop's recently used files: which entries are read from an xbel list, which one a
// window shows by its title and program, and the file on disk behind the facility.
#include "platform/linux/RecentlyUsedXbel.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln::linux_platform {
namespace {

using Xbel = RecentlyUsedXbel;

std::string fixture()
{
    std::ifstream in(VELN_FIXTURES_DIR "/platform/recently-used.xbel");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RecentlyUsedXbelTest, OnlyLocalFilesAreReadWithTheApplicationsThatUsedThem)
{
    const auto entries = Xbel::parse(fixture());
    ASSERT_EQ(entries.size(), 4u) << "the web address and the other host's file are left out";
    EXPECT_EQ(entries[0].file, "/home/ada/notes.txt");
    ASSERT_EQ(entries[0].applications.size(), 1u);
    EXPECT_EQ(entries[0].applications[0].name, "gedit");
    EXPECT_EQ(entries[0].applications[0].exec, "'gedit %u'");
    EXPECT_EQ(entries[3].file, "/home/ada/Plans for 2027.md") << "percent-encoding undone";
    EXPECT_EQ(entries[3].applications.size(), 2u);
    EXPECT_TRUE(Xbel::parse("").empty());
    EXPECT_TRUE(Xbel::parse("<xbel><bookmark href=\"file:///a.txt\">").empty()) << "a cut-off file";
    EXPECT_TRUE(Xbel::parse("<html><bookmark href=\"file:///a.txt\"/></html>").empty()) << "not a bookmark list";
}

TEST(RecentlyUsedXbelTest, TheWindowsTitleAndProgramChooseTheFile)
{
    const auto entries = Xbel::parse(fixture());
    struct Case {
        const char* name;
        std::string title;
        std::vector<std::string> names;
        std::optional<std::filesystem::path> expected;
    };
    const Case cases[] = {
        {"name in the title, opened by the program", "notes.txt (~/) - gedit", {"Gedit", "gedit"},
         "/home/ada/notes.txt"},
        {"the latest use wins between two files of one name", "*notes.txt - gedit", {"gedit"}, "/home/ada/notes.txt"},
        {"the program of the command counts", "notes.txt.bak \xE2\x80\x94 Text Editor", {"gnome-text-editor"},
         "/home/ada/notes.txt.bak"},
        {"the registered name counts, in any case", "notes.txt.bak", {"TEXT EDITOR"}, "/home/ada/notes.txt.bak"},
        {"a name inside a longer one does not count", "old-notes.txt - gedit", {"gedit"}, std::nullopt},
        {"a name followed by more of a name does not count", "notes.txt.orig - gedit", {"gedit"}, std::nullopt},
        {"another program's file is not this window's", "notes.txt - Kate", {"kate", "kate"}, std::nullopt},
        {"any of several programs that used it", "Plans for 2027.md \xE2\x80\x94 Kate", {"kate"},
         "/home/ada/Plans for 2027.md"},
        {"no names, no match", "notes.txt - gedit", {}, std::nullopt},
        {"an empty title", "", {"gedit"}, std::nullopt},
        {"web addresses are no local document", "report.pdf - Document Viewer", {"evince"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Xbel::match(entries, c.title, c.names), c.expected);
    }
}

TEST(RecentlyUsedXbelTest, TheFacilityReadsTheListAgainWhenItChangesAndSkipsGoneFiles)
{
    test::TempDir dir;
    const auto list = dir.path() / "recently-used.xbel";
    const auto document = dir.path() / "draft.txt";
    std::ofstream(document) << "Dear team,";
    auto write = [&](const std::string& href) {
        std::ofstream(list) << "<?xml version=\"1.0\"?><xbel version=\"1.0\" "
                               "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\">"
                               "<bookmark href=\"" << href << "\"><info><metadata><bookmark:applications>"
                               "<bookmark:application name=\"writer\" exec=\"writer %u\" modified=\"2026-12-01T00:00:00Z\"/>"
                               "</bookmark:applications></metadata></info></bookmark></xbel>\n";
    };
    Xbel recent(list);
    EXPECT_EQ(recent.documentShownIn("draft.txt - Writer", {"writer"}), std::nullopt) << "no list yet";
    write("file://" + dir.path().string() + "/gone.txt");
    EXPECT_EQ(recent.documentShownIn("gone.txt - Writer", {"writer"}), std::nullopt) << "the file is gone";
    write("file://" + dir.path().string() + "/draft.txt");
    EXPECT_EQ(recent.documentShownIn("draft.txt - Writer", {"writer"}), document) << "read again after the change";
}

} // namespace
} // namespace veln::linux_platform
