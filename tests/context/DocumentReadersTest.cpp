// The document readers and the document context service on real files: text in its encodings,
// the 20000-character cut, privacy, PDF, DOCX, RTF, tables, refused paths, the change key, the
// cache, and finding the focused document through Accessibility.
#include "base/Text.h"
#include "context/DocumentContextService.h"
#include "context/OfficeReader.h"
#include "context/PDFReader.h"
#include "context/PlainTextReader.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/FileFormatPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimElement.h"
#include "support/DocumentFixtures.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include "platform/RecentDocuments.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <utime.h>

namespace veln {
namespace {

class DocumentReadersTest : public ::testing::Test {
protected:
    DocumentReadersTest() { DocumentContextService::resetShared(); }
    ~DocumentReadersTest() override { DocumentContextService::resetShared(); }

    std::filesystem::path write(const std::string& name, const std::string& bytes)
    {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static void setModified(const std::filesystem::path& path, long seconds)
    {
        struct utimbuf times {seconds, seconds};
        ::utime(path.c_str(), &times);
    }

    test::TestLoop loop;
    ScopedPlatform platform{test::simulatedPlatformReadingFiles()};
    test::TempDir dir;
    DocumentContextService service;
};

TEST_F(DocumentReadersTest, PlainTextSnapshots)
{
    const auto empty = service.snapshot(write("empty.txt", ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->fullText, "");
    EXPECT_EQ(empty->summary, "");
    EXPECT_EQ(empty->charCount, 0);
    EXPECT_EQ(empty->contentType.identifier(), "public.plain-text");

    std::string text;
    while (text::graphemeCount(text) < 25000)
        text += "word\t  and\n";
    text = text::graphemePrefix(text, 25000);
    const auto path = write("long.md", text);
    setModified(path, 1767603600);
    const auto big = service.snapshot(path);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->charCount, 20000);
    EXPECT_EQ(big->fullText, text::graphemePrefix(text, 20000));
    EXPECT_EQ(text::graphemeCount(big->summary), 600u);
    EXPECT_EQ(big->summary.substr(0, 18), "word and word and ");
    EXPECT_EQ(big->title, "long.md");
    EXPECT_EQ(big->contentHash, path.string() + "|1767603600.0|20000");
    EXPECT_FALSE(big->sensitive);
}

TEST_F(DocumentReadersTest, EncodingsCsvAndRtfAsMarkup)
{
    EXPECT_EQ(service.snapshot(write("latin.txt", "Caf\xE9 cr\xE8me"))->fullText, "Caf\u00e9 cr\u00e8me");
    const auto csv = service.snapshot(write("table.csv", "name,total\nquay,42\n"));
    ASSERT_TRUE(csv);
    EXPECT_EQ(csv->contentType.identifier(), "public.comma-separated-values-text");
    EXPECT_EQ(csv->fullText, "name,total\nquay,42\n");
    const std::string rtf = "{\\rtf1\\ansi Hello\\par World}";
    EXPECT_EQ(service.snapshot(write("note.rtf", rtf))->fullText, rtf) << "RTF is text: read as its markup";
}

TEST_F(DocumentReadersTest, SensitiveTextPastTheCutStillCounts)
{
    const std::string text = std::string(21000, 'a') + " my sort code is 12-34-56";
    const auto path = write("notes.txt", text);
    const auto s = service.snapshot(path);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->sensitive);
    EXPECT_EQ(s->fullText, "");
    EXPECT_EQ(s->summary, "");
    EXPECT_EQ(s->charCount, 0);
    EXPECT_EQ(s->title, "notes.txt");
    EXPECT_EQ(s->url, path);
    EXPECT_EQ(s->contentHash.substr(s->contentHash.size() - 2), "|0");
    EXPECT_TRUE(service.isCached(s->contentHash)) << "cached and returned like any other";

    const auto byPath = service.snapshot(write("holiday-plan.txt", "nothing special"));
    ASSERT_TRUE(byPath);
    EXPECT_FALSE(byPath->sensitive) << "an ordinary name";
    std::filesystem::create_directories(dir.path() / "banking");
    EXPECT_TRUE(service.snapshot(write("banking/plan.txt", "nothing special"))->sensitive) << "the path is sensitive";
}

TEST_F(DocumentReadersTest, PdfDocuments)
{
    const auto s = service.snapshot(write("report.pdf", test::makePdf({"Harbour works report", "Page two"})));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->contentType.identifier(), "com.adobe.pdf");
    EXPECT_NE(s->fullText.find("Harbour works report"), std::string::npos);
    EXPECT_NE(s->fullText.find("Page two"), std::string::npos);
    EXPECT_EQ(service.snapshot(write("blank.pdf", test::makePdf({"", ""}))), std::nullopt);
    EXPECT_EQ(service.snapshot(write("broken.pdf", "%PDF-1.7 not really")), std::nullopt);
}

TEST_F(DocumentReadersTest, WordProcessingDocuments)
{
    const auto s = service.snapshot(write("plan.docx", test::makeDocx({"Phase two covers the quay", "Budget follows"})));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->contentType.identifier(), "org.openxmlformats.wordprocessingml.document");
    EXPECT_EQ(s->fullText, "Phase two covers the quay\nBudget follows\n");
    EXPECT_EQ(s->summary, "Phase two covers the quay Budget follows");
    EXPECT_EQ(service.snapshot(write("blank.docx", test::makeDocx({"   "}))), std::nullopt);
    EXPECT_EQ(service.snapshot(write("old.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "binary")), std::nullopt);
    EXPECT_EQ(service.snapshot(write("rtf-inside.doc", "{\\rtf1\\ansi Saved as Word\\par}"))->fullText, "Saved as Word\n");
    std::filesystem::create_directories(dir.path() / "letter.rtfd");
    EXPECT_EQ(service.snapshot(dir.path() / "letter.rtfd"), std::nullopt);
    EXPECT_TRUE(OfficeReader().canRead(*UniformType::withIdentifier("com.apple.rtfd")));
}

TEST_F(DocumentReadersTest, ZipBombIsRefusedQuickly)
{
    const auto path = write("bomb.docx", test::makeZipBomb(80u << 20));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(service.snapshot(path), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST_F(DocumentReadersTest, ClaimedButUnreadTypesAndRefusedPaths)
{
    for (const char* name : {"sheet.xlsx", "old.xls", "photo.png", "clip.mov", "song.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(service.snapshot(write(name, "data")), std::nullopt);
    }
    EXPECT_EQ(service.cacheSize(), 0u) << "nothing cached for them";
    EXPECT_EQ(service.snapshot(write("unknown.bin", "data")), std::nullopt) << "no reader claims generic data";

    ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(service.snapshot(dir.path() / "pipe.txt"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "a FIFO must not block";
    EXPECT_EQ(service.snapshot(write("huge.txt", std::string(PlainTextReader::kMaxFileBytes + 1, 'a'))), std::nullopt);
}

TEST_F(DocumentReadersTest, CacheReadsEachVersionOnce)
{
    const auto path = write("draft.txt", "first version");
    setModified(path, 1000);
    const auto first = service.snapshot(path);
    ASSERT_TRUE(first);
    // Changed on disk but not its time: the cache answers, nothing is read.
    write("draft.txt", "other text!!");
    setModified(path, 1000);
    EXPECT_EQ(service.snapshot(path), first);
    EXPECT_EQ(service.latest(), first);

    setModified(path, 2000);
    const auto second = service.snapshot(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->fullText, "other text!!");
    EXPECT_TRUE(service.isCached(path.string() + "|1000.0"));
    EXPECT_TRUE(service.isCached(path.string() + "|2000.0"));
    EXPECT_TRUE(service.isCached(path.string() + "|2000.0|12"));
    EXPECT_EQ(service.latest(), second);

    EXPECT_EQ(service.snapshot(dir.path() / "gone.txt"), std::nullopt);
    EXPECT_EQ(service.latest(), second) << "a failed lookup keeps latest";
    EXPECT_EQ(DocumentSnapshot::modDateString(dir.path() / "gone.txt"), "0");
}

TEST_F(DocumentReadersTest, CacheIsBounded)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(service.snapshot(write("f" + std::to_string(i) + ".txt", "text " + std::to_string(i))));
    EXPECT_EQ(service.cacheSize(), DocumentContextService::kMaxCacheEntries);
    EXPECT_FALSE(service.isCached(DocumentSnapshot::versionKey(dir.path() / "f0.txt")));
    EXPECT_TRUE(service.isCached(DocumentSnapshot::versionKey(dir.path() / "f39.txt")));
}

TEST_F(DocumentReadersTest, FocusedDocumentThroughAccessibility)
{
    auto& desktop = *sim::SimPlatform::current().desktop;
    const auto pid = desktop.launchApp("com.example.Editor", "Editor");
    auto window = desktop.addWindow(pid, "notes", Rect(0, 0, 600, 400));
    desktop.activateApp(pid);
    desktop.focus(desktop.addTextField(window, Rect(10, 40, 500, 300), "x"));
    const auto path = write("my notes.txt", "Harbour plan");

    struct Case {
        const char* name;
        std::string value;
        std::filesystem::path expected;
    } cases[] = {
        {"file URL", "file://" + (dir.path() / "my%20notes.txt").string(), path},
        {"bare path", path.string(), path},
        {"other scheme", "https://example.com/a.txt", "https://example.com/a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->fixed["AXDocument"] = c.value;
        EXPECT_EQ(DocumentContextService::focusedDocumentURL(), c.expected);
    }
    EXPECT_EQ(service.snapshotOfFocusedDocument(), std::nullopt) << "no such file";

    window->fixed.erase("AXDocument");
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), std::nullopt);
    desktop.appElement(pid)->fixed["AXDocument"] = path.string();
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), path) << "falls back to the application";
    const auto s = service.snapshotOfFocusedDocument();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fullText, "Harbour plan");
    window->fixed["AXDocument"] = 42;
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), path) << "a value that is not a string is skipped";
}

// Stands in for the desktop's recent list: answers `file` for exactly this title and name.
class RecentList final : public RecentDocuments {
public:
    std::optional<std::filesystem::path> documentShownIn(std::string_view windowTitle,
                                                         const std::vector<std::string>& applicationNames) override
    {
        asked.emplace_back(windowTitle, applicationNames);
        const bool named = std::find(applicationNames.begin(), applicationNames.end(), program) != applicationNames.end();
        if (windowTitle == title && named)
            return file;
        return std::nullopt;
    }
    std::string title;
    std::string program;
    std::filesystem::path file;
    std::vector<std::pair<std::string, std::vector<std::string>>> asked;
};

TEST_F(DocumentReadersTest, FocusedDocumentFromTheRecentListWhereTheTreeNamesNone)
{
    auto& desktop = *sim::SimPlatform::current().desktop;
    const auto pid = desktop.launchApp("mousepad", "Mousepad");
    auto window = desktop.addWindow(pid, "plan.txt - Mousepad", Rect(0, 0, 600, 400));
    desktop.activateApp(pid);
    desktop.focus(desktop.addTextField(window, Rect(10, 40, 500, 300), "x"));
    const auto path = write("plan.txt", "Harbour plan");
    auto recent = std::make_shared<RecentList>();
    recent->title = "plan.txt - Mousepad";
    recent->program = "mousepad";
    recent->file = path;
    Platform::current().recentDocuments = recent;

    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), path);
    ASSERT_FALSE(recent->asked.empty());
    EXPECT_EQ(recent->asked.back().second, (std::vector<std::string>{"Mousepad", "mousepad"}))
        << "asked with the window's class and the program";
    const auto s = service.snapshotOfFocusedDocument();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fullText, "Harbour plan");

    recent->asked.clear();
    const auto named = write("named.txt", "Named by the tree");
    window->fixed["AXDocument"] = named.string();
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), named) << "the tree's own answer comes first";
    EXPECT_TRUE(recent->asked.empty()) << "the list is not read when the tree names the file";

    window->fixed.erase("AXDocument");
    window->title = "Untitled - Mousepad";
    EXPECT_EQ(DocumentContextService::focusedDocumentURL(), std::nullopt) << "no entry fits the title";
}

} // namespace
} // namespace veln
