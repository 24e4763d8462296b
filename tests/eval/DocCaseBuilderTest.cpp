#include "eval/DocCaseBuilder.h"

#include "base/Environment.h"
#include "platform/Platform.h"
#include "support/DocumentFixtures.h"
#include "support/FileFormatPlatform.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace veln {
namespace {

// Over 200 characters, with "compost" the only long word seen three times.
std::string gardenText()
{
    return "Spring is the time to plan the vegetable beds. Turn the compost before planting, spread compost over "
           "the beds in March, and keep a second compost heap for leaves. Water early in the morning and mulch "
           "between rows to keep the soil moist.";
}

class DocCaseBuilderTest : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const
    {
        const auto path = docs.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<PredTest::Case> build(std::int64_t limit = 20, std::vector<std::string> personal = {}) const
    {
        return DocCaseBuilder::build(limit, DocCaseBuilder::Options{docs.path(), std::move(personal)});
    }

    std::vector<std::string> ids(const std::vector<PredTest::Case>& cases) const
    {
        std::vector<std::string> out;
        for (const auto& c : cases)
            out.push_back(c.id);
        return out;
    }

    ScopedPlatform platform{test::simulatedPlatformReadingFiles()};
    test::TempDir docs;
};

TEST_F(DocCaseBuilderTest, ASuitableFileBecomesOneCase)
{
    write("Garden Plans.md", gardenText());
    const auto cases = build();
    ASSERT_EQ(cases.size(), 1u);
    const auto& c = cases[0];
    EXPECT_EQ(c.id, "doc-garden-plans.md");
    EXPECT_EQ(c.category, "grounding");
    EXPECT_EQ(c.modality, "document");
    EXPECT_TRUE(c.profile.empty());
    EXPECT_TRUE(c.teach.empty());
    EXPECT_EQ(c.typed, "The document I'm reading is mainly about ");
    EXPECT_EQ(c.expectAny, (std::vector<std::string>{"compost", "garden", "plans"}));
    EXPECT_TRUE(c.expectAbsent.empty());
    EXPECT_EQ(c.reps, 5);
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].kind, "screen");
    EXPECT_EQ(c.events[0].age, 6.0);
    EXPECT_EQ(c.events[0].text,
              "Reading a document on screen: " + DocCaseBuilder::window(gardenText(), "compost", 140));
    // "compost" first appears 56 characters in: the passage starts at the text's first character.
    EXPECT_TRUE(c.events[0].text.starts_with("Reading a document on screen: Spring is the time"));
}

TEST_F(DocCaseBuilderTest, FilesThatAreNeverCases)
{
    struct Case {
        const char* name;
        std::string relative;
        std::string bytes;
    };
    const std::string twoHundred = std::string(200 - 24, 'x') + " compost compost compost";
    const Case cases[] = {
        {"a private word in a folder name", "Invoices 2024/Garden Plans.md", gardenText()},
        {"a private word in the file name", "garden tax plans.txt", gardenText()},
        {"another extension", "Garden Plans.docx", gardenText()},
        {"exactly 200 characters", "short.md", twoHundred},
        {"the most frequent word only twice", "twice.txt", std::string(220, 'y') + " compost compost"},
        {"digits are never the salient term", "digits.txt", std::string(220, 'y') + " 12345 12345 12345 12345"},
        {"sensitive text", "payments.txt", gardenText() + " Sort code 00-00-00."},
        {"not UTF-8", "latin1.txt", gardenText() + " caf\xE9"},
        {"too large", "large.txt", gardenText() + std::string(DocCaseBuilder::kMaxTextBytes, ' ')},
        {"a PDF that is not one", "broken.pdf", gardenText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(docs.path() / "x");
        write("x/" + c.relative, c.bytes);
        EXPECT_TRUE(build().empty());
    }
    std::filesystem::remove_all(docs.path() / "x");
    write("x/enough.md", std::string(201 - 24, 'x') + " compost compost compost");
    EXPECT_EQ(build().size(), 1u) << "201 characters are enough";
}

TEST_F(DocCaseBuilderTest, NormalisingSplitsEveryKindOfSpaceAndLineBreak)
{
    std::string text = gardenText();
    for (auto& c : text) {
        if (c == ' ')
            c = '\t';
    }
    text.replace(text.find('\t'), 1, "\r\n\n  \xC2\xA0");
    write("tabs.txt", text);
    const auto cases = build();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_TRUE(cases[0].events[0].text.starts_with("Reading a document on screen: Spring is the time to plan"))
        << cases[0].events[0].text;
}

TEST_F(DocCaseBuilderTest, FileNameTerms)
{
    EXPECT_EQ(DocCaseBuilder::filenameTerms("2023 notes"), (std::vector<std::string>{"2023"}));
    EXPECT_EQ(DocCaseBuilder::filenameTerms("Final_Report - Kitchen-Refit (copy) v2"),
              (std::vector<std::string>{"kitchen", "refit"}));
    EXPECT_EQ(DocCaseBuilder::filenameTerms("the and with"), (std::vector<std::string>{}));

    write("2023 notes.txt", gardenText());
    const auto cases = build();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].expectAny, (std::vector<std::string>{"compost", "2023"}));
}

TEST_F(DocCaseBuilderTest, SalientTermAndWindow)
{
    EXPECT_EQ(DocCaseBuilder::salientTerm("alpha beta gamma"), std::nullopt);
    EXPECT_EQ(DocCaseBuilder::salientTerm("Apple's apple APPLE-tree apple"), std::optional<std::string>("apple"));
    EXPECT_EQ(DocCaseBuilder::salientTerm("there there there which which which"), std::nullopt) << "stop words";
    EXPECT_EQ(DocCaseBuilder::salientTerm("melon grape melon grape melon grape"), std::optional<std::string>("melon"))
        << "of equally frequent words the first seen";

    const std::string text = std::string(300, 'a') + " Compost " + std::string(300, 'b');
    const auto passage = DocCaseBuilder::window(text, "compost", 140);
    EXPECT_EQ(passage, std::string(139, 'a') + " Compost " + std::string(139, 'b'));
    EXPECT_EQ(DocCaseBuilder::window(std::string(500, 'z'), "missing", 140), std::string(280, 'z'));
    EXPECT_EQ(DocCaseBuilder::window("short text", "text", 140), "short text");
}

TEST_F(DocCaseBuilderTest, PdfsAreReadThroughThePlatformWhateverTheCaseOfTheirExtension)
{
    // Short lines: a line wider than the page is cut off at its edge.
    std::string lines = gardenText();
    for (std::size_t at = lines.find(", "); at != std::string::npos; at = lines.find(", ", at))
        lines.replace(at, 2, ",\n");
    for (std::size_t at = lines.find(". "); at != std::string::npos; at = lines.find(". ", at))
        lines.replace(at, 2, ".\n");
    write("Kitchen Refit.PDF", test::makePdf({lines}));
    const auto cases = build();
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].id, "doc-kitchen-refit.pdf");
    EXPECT_EQ(cases[0].expectAny, (std::vector<std::string>{"compost", "kitchen", "refit"}));
}

TEST_F(DocCaseBuilderTest, TheLimitKeepsTheFirstSuitableFilesInOrder)
{
    for (int i = 9; i >= 0; --i)
        write("notes-" + std::to_string(i) + ".md", gardenText());
    write("b/inner.md", gardenText());
    EXPECT_EQ(ids(build(3)), (std::vector<std::string>{"doc-inner.md", "doc-notes-0.md", "doc-notes-1.md"}));
    EXPECT_EQ(build(11).size(), 11u);
    EXPECT_TRUE(build(0).empty());
    EXPECT_TRUE(build(-4).empty());
}

TEST_F(DocCaseBuilderTest, SymbolicLinksAreNeverFollowed)
{
    test::TempDir elsewhere;
    {
        std::ofstream(elsewhere.path() / "secret.md") << gardenText();
    }
    std::filesystem::create_directory_symlink(elsewhere.path(), docs.path() / "linked-folder");
    std::filesystem::create_symlink(elsewhere.path() / "secret.md", docs.path() / "linked.md");
    EXPECT_TRUE(build().empty());
}

TEST_F(DocCaseBuilderTest, PersonalSkipFragments)
{
    write("holt family/garden.md", gardenText());
    write("plans.md", gardenText());
    EXPECT_EQ(build(20, {"holt"}).size(), 1u);

    test::TempDir work;
    std::filesystem::create_directories(work.path() / "Tests/predtest");
    std::ofstream(work.path() / DocCaseBuilder::kPersonalSkipFile) << "# my own\nHOLT\n\n";
    {
        Environment::Override env({{"TARNO_PREDTEST_DOCS_DIR", docs.path().string()}, {"TARNO_PREDTEST_DOCS_SKIP", "ref-99, plans"}});
        const auto options = DocCaseBuilder::Options::fromEnvironment(work.path());
        EXPECT_EQ(options.folder, docs.path());
        EXPECT_EQ(options.personalSkips, (std::vector<std::string>{"ref-99", "plans", "holt"}));
        EXPECT_TRUE(DocCaseBuilder::build(20, options).empty());
    }
    {
        Environment::Override env({{"HOME", docs.path().string()}});
        EXPECT_TRUE(DocCaseBuilder::Options::fromEnvironment(work.path()).folder.empty())
            << "the folder comes only from its variable, never from the home folder";
    }
    EXPECT_TRUE(DocCaseBuilder::build(20, DocCaseBuilder::Options{docs.path() / "missing", {}}).empty());
}

TEST_F(DocCaseBuilderTest, TablesHaveTheirSizes)
{
    EXPECT_EQ(DocCaseBuilder::skipName().size(), 34u);
    EXPECT_EQ(DocCaseBuilder::stop().size(), 49u);
    EXPECT_EQ(DocCaseBuilder::nameJunk().size(), 17u);
}

} // namespace
} // namespace veln
