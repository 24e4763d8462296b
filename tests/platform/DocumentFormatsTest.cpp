// File formats behind the document readers: the guarded file read, text encodings, the type tree,
// RTF, DOCX (with a zip bomb) and PDF text.
#include "platform/RegularFile.h"
#include "platform/RtfText.h"
#include "platform/TextEncoding.h"
#include "platform/UniformType.h"
#include "platform/linux/DocxText.h"
#include "platform/linux/PopplerPdfText.h"
#include "support/DocumentFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace veln {
namespace {

void write(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(RegularFileTest, ReadsOnlyRegularFilesWithinTheLimit)
{
    test::TempDir dir;
    const auto file = dir.path() / "a.txt";
    write(file, "hello");
    std::filesystem::create_symlink(file, dir.path() / "link.txt");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "pipe", dir.path() / "pipe-link");
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

    struct Case {
        const char* name;
        std::filesystem::path path;
        std::size_t limit;
        std::optional<RegularFileError> error;
    } cases[] = {
        {"regular file", file, 100, std::nullopt},
        {"exactly at the limit", file, 5, std::nullopt},
        {"over the limit", file, 4, RegularFileError::tooLarge},
        {"link to a regular file", dir.path() / "link.txt", 100, std::nullopt},
        {"missing", dir.path() / "none.txt", 100, RegularFileError::missing},
        {"dangling link", dir.path() / "dangling", 100, RegularFileError::missing},
        {"folder", dir.path(), 100, RegularFileError::notRegular},
        {"FIFO", dir.path() / "pipe", 100, RegularFileError::notRegular},
        {"link to a FIFO", dir.path() / "pipe-link", 100, RegularFileError::notRegular},
        {"character device", "/dev/zero", 100, RegularFileError::notRegular},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        auto result = RegularFile::read(c.path, c.limit);
        // Nothing here may wait for a writer that never comes.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        if (c.error) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), *c.error);
        } else {
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value(), "hello");
        }
    }
}

TEST(TextEncodingTest, DecodesUtf8DetectedEncodingsAndLatin1)
{
    EXPECT_EQ(TextEncoding::decodeUTF8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(TextEncoding::decodeUTF8("\xEF\xBB\xBFhi"), "hi");
    EXPECT_EQ(TextEncoding::decodeUTF8("caf\xE9"), std::nullopt);
    // UTF-16 with a byte-order mark is what detection is for.
    const std::string utf16("\xFF\xFEh\0i\0", 6);
    EXPECT_EQ(TextEncoding::decodeDetected(utf16), "hi");
    EXPECT_EQ(TextEncoding::decodeLatin1("caf\xE9 \xA3"), "caf\xC3\xA9 \xC2\xA3");
}

TEST(UniformTypeTest, ConformanceAndExtensions)
{
    const auto type = [](const char* ext) {
        return UniformType::withFilenameExtension(ext, UniformType::data()).value_or(UniformType::data()).identifier();
    };
    EXPECT_EQ(type("CSV"), "public.comma-separated-values-text");
    EXPECT_EQ(type("docx"), "org.openxmlformats.wordprocessingml.document");
    EXPECT_EQ(type("unknownext"), "public.data");
    EXPECT_EQ(UniformType::withFilenameExtension("rtfd", UniformType::data()), std::nullopt) << "a package, not data";

    struct Case {
        const char* type;
        UniformType parent;
        bool conforms;
    } cases[] = {
        {"public.rtf", UniformType::text(), true},
        {"public.comma-separated-values-text", UniformType::text(), true},
        {"public.python-script", UniformType::text(), true},
        {"org.openxmlformats.spreadsheetml.sheet", UniformType::spreadsheet(), true},
        {"org.openxmlformats.spreadsheetml.sheet", UniformType::text(), false},
        {"com.adobe.pdf", UniformType::text(), false},
        {"public.mpeg-4", UniformType::audiovisualContent(), true},
        {"com.apple.rtfd", UniformType::data(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.parent.identifier());
        EXPECT_EQ(UniformType::withIdentifier(c.type)->conforms(c.parent), c.conforms);
    }
    EXPECT_EQ(UniformType::withIdentifier("com.example.nothing"), std::nullopt);
}

TEST(RtfTextTest, PlainTextOfRtf)
{
    struct Case {
        const char* name;
        std::string rtf;
        std::optional<std::string> text;
    } cases[] = {
        {"paragraphs and tables skipped",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Hello\\par World}",
         "Hello\nWorld"},
        {"escapes", "{\\rtf1\\ansi caf\\'e9 \\{x\\} a\\\\b\\tab c}", "caf\xC3\xA9 {x} a\\b\tc"},
        {"unicode with fallback", "{\\rtf1\\uc1 \\u8364?5}", "\xE2\x82\xAC" "5"},
        {"ignorable destination", "{\\rtf1 a{\\*\\generator Writer;}b}", "ab"},
        {"unclosed", "{\\rtf1 a", std::nullopt},
        {"not rtf", "hello", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RtfText::plainText(c.rtf), c.text);
    }
}

TEST(DocxTextTest, ParagraphsOfTheDocumentPart)
{
    EXPECT_EQ(linux_platform::DocxText::plainText(test::makeDocx({"First line", "Second & last"})),
              "First line\nSecond & last\n");
    EXPECT_EQ(linux_platform::DocxText::plainText(test::makeZip({{"other.xml", "<a/>"}})), std::nullopt);
    EXPECT_EQ(linux_platform::DocxText::plainText("PK\x03\x04 not really"), std::nullopt);
}

TEST(DocxTextTest, EntitiesStayUnexpanded)
{
    const std::string document =
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY big \"BIGBIGBIG\"><!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"
        "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>a&big;b&ext;c</w:t></w:r></w:p></w:body></w:document>";
    const auto text = linux_platform::DocxText::plainText(test::makeZip({{"word/document.xml", document}}));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("BIG"), std::string::npos);
    EXPECT_EQ(text->find("root"), std::string::npos);
}

TEST(DocxTextTest, DeepNestingIsReadWithoutRecursion)
{
    // A million nested elements around one paragraph: more than any thread's stack holds frames for.
    constexpr int depth = 1'000'000;
    std::string document = "<w:document xmlns:w=\"w\"><w:body>";
    for (int i = 0; i < depth; ++i)
        document += "<w:sdt>";
    document += "<w:p><w:r><w:t>deep</w:t></w:r></w:p>";
    for (int i = 0; i < depth; ++i)
        document += "</w:sdt>";
    document += "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    document += "</w:body></w:document>";
    const auto text = linux_platform::DocxText::plainText(test::makeZip({{"word/document.xml", document}}), 64u << 20);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "deep\na\tb\n");
}

TEST(DocxTextTest, ZipBombIsRefusedQuickly)
{
    const std::string bomb = test::makeZipBomb(8u << 20);
    ASSERT_LT(bomb.size(), 100u * 1024);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(linux_platform::DocxText::plainText(bomb, 1u << 20), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

    // The same archive claiming a small size in its headers: the limit holds for what comes out.
    std::string lying = bomb;
    const std::string name = "word/document.xml";
    const auto local = lying.find(name);
    const auto central = lying.find(name, local + 1);
    ASSERT_NE(central, std::string::npos);
    // The unpacked size sits 8 bytes before the name in the local header, 22 in the central one.
    for (std::size_t field : {local - 8, central - 22})
        lying.replace(field, 4, std::string("\xE8\x03\0\0", 4));
    EXPECT_EQ(linux_platform::DocxText::plainText(lying, 1u << 20), std::nullopt);
}

TEST(PopplerPdfTextTest, TextOfEveryPage)
{
    linux_platform::PopplerPdfText pdf;
    const auto text = pdf.documentString(test::makePdf({"Quarterly harbour report", "Second page text"}));
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Quarterly harbour report"), std::string::npos);
    EXPECT_NE(text->find("Second page text"), std::string::npos);
    EXPECT_EQ(pdf.documentString("%PDF-1.4 garbage"), std::nullopt);
    const auto blank = pdf.documentString(test::makePdf({""}));
    ASSERT_TRUE(blank);
    EXPECT_TRUE(blank->find_first_not_of(" \n\r\t\f") == std::string::npos);
}

} // namespace
} // namespace veln
