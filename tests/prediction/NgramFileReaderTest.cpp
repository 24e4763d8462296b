#include "prediction/NgramFileReader.h"

#include "base/AtomicFile.h"
#include "base/QuitRequest.h"
#include "prediction/NgramModel.h"
#include "prediction/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace veln {
namespace {

using Grams = NgramModel::Grams;
using Casing = NgramModel::Casing;
using Outcome = NgramFileReader::Outcome;

void storeDocument(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// The document whole, as a plain JSON parse gives it.
void parseWhole(const std::string& bytes, Grams& grams, Casing& casing)
{
    const auto json = nlohmann::json::parse(bytes);
    for (const auto& [context, counts] : json.at("grams").items())
        for (const auto& [word, count] : counts.items())
            grams[context][word] = count.get<std::int64_t>();
    for (const auto& [word, written] : json.at("casing").items())
        casing[word] = written.get<std::string>();
}

// Hands the bytes over in pieces of `size`, as a file is read.
std::function<NgramFileReader::Pieces()> inPieces(const std::string& bytes, std::size_t size)
{
    return [&bytes, size] {
        return [&bytes, size, at = std::size_t(0)]() mutable -> std::string_view {
            const std::string_view piece = std::string_view(bytes).substr(std::min(at, bytes.size()), size);
            at += piece.size();
            return piece;
        };
    };
}

struct NgramFileReaderTest : testing::Test {
    test::TempFolder dir;
    std::filesystem::path file() const { return dir.path / "ngram.json"; }
};

// What the model itself saved (pruned, a few thousand contexts, up to the limit) reads back
// exactly, whatever the pieces it arrives in.
TEST_F(NgramFileReaderTest, AFileWithinTheLimitsReadsExactlyAsWritten)
{
    for (const std::size_t contexts : {std::size_t(3000), NgramModel::kMaxContexts}) {
        SCOPED_TRACE(contexts);
        Grams grams;
        Casing casing;
        for (std::size_t i = 0; i < contexts; ++i) {
            const std::string context = i == 0 ? "" : i % 2 ? "w" + std::to_string(i) : "w" + std::to_string(i) + " v";
            // Full tables in the smaller file, the most contexts in the larger.
            const std::size_t entries = contexts > 3000 ? 1 + i % 2 : 1 + i % NgramModel::kMaxEntriesPerTable;
            for (std::size_t j = 0; j < entries; ++j) {
                const std::string word = "n\u00E9" + std::to_string(j * 7 + i % 5);
                grams[context][word] = std::int64_t(i % 13 + j);
                casing[word] = "N\u00C9" + std::to_string(j * 7 + i % 5);
            }
        }
        const std::string bytes = NgramModel::encode(grams, casing);
        storeDocument(file(), bytes);
        Grams read;
        Casing readCasing;
        ASSERT_EQ(NgramFileReader::read(file(), NgramModel::kMaxFileBytes, read, readCasing), Outcome::loaded);
        Grams whole;
        Casing wholeCasing;
        parseWhole(bytes, whole, wholeCasing);
        EXPECT_EQ(read, whole);
        EXPECT_EQ(readCasing, wholeCasing);
        EXPECT_EQ(read, grams);

        Grams pieced;
        Casing piecedCasing;
        ASSERT_EQ(NgramFileReader::parse(inPieces(bytes, 7), pieced, piecedCasing), Outcome::loaded);
        EXPECT_EQ(pieced, grams);
        EXPECT_EQ(piecedCasing, casing);
    }
}

// Past a limit it keeps what pruning keeps of the whole file: the strongest entries of a table
// (ties to the smaller word), past the context limit the strongest contexts (ties to the smaller
// key) with the unigram table put back, and the written forms of the words still held. Small
// limits here: 2 entries a table, 4 contexts, 3 after pruning.
TEST_F(NgramFileReaderTest, PastALimitItKeepsWhatPruningKeeps)
{
    struct Case {
        const char* name;
        std::string document;
        std::string grams;
        std::string casing;
    };
    const Case cases[] = {
        {"a long table keeps its strongest entries",
         R"({"grams":{"x":{"a":1,"d":5,"c":5,"e":2}},"casing":{"a":"A","c":"C","e":"E"}})",
         R"({"x":{"c":5,"d":5}})", R"({"c":"C"})"},
        {"at the context limit every context stays",
         R"({"grams":{"":{"u":1},"a":{"u":1},"b":{"u":9},"c":{"u":2}},"casing":{"u":"U"}})",
         R"({"":{"u":1},"a":{"u":1},"b":{"u":9},"c":{"u":2}})", R"({"u":"U"})"},
        {"one past it keeps the strongest, ranked by their cut tables",
         R"({"grams":{"a":{"p":1},"b":{"q":9},"c":{"r":1,"s":1,"t":7},"d":{"s":2},"e":{"t":2}},"casing":{"p":"P","q":"Q","t":"T"}})",
         R"({"b":{"q":9},"c":{"t":7,"r":1},"d":{"s":2}})", R"({"q":"Q","t":"T"})"},
        {"a weak unigram table is put back",
         R"({"grams":{"":{"z":1},"a":{"z":4},"b":{"z":5},"c":{"z":6},"d":{"z":7}},"casing":{"z":"Z"}})",
         R"({"":{"z":1},"b":{"z":5},"c":{"z":6},"d":{"z":7}})", R"({"z":"Z"})"},
        {"a repeated context counts as its last table",
         R"({"grams":{"a":{"x":1},"b":{"x":2},"a":{"y":3}},"casing":{"x":"X","y":"Y"}})",
         R"({"a":{"y":3},"b":{"x":2}})", R"({"x":"X","y":"Y"})"},
        {"written forms ahead of the tables keep only the words kept",
         R"({"casing":{"p":"P","q":"Q","r":"R"},"grams":{"a":{"p":1},"b":{"q":5},"c":{"q":6},"d":{"q":7},"e":{"r":2}}})",
         R"({"b":{"q":5},"c":{"q":6},"d":{"q":7}})", R"({"q":"Q"})"},
        {"members the model does not use are skipped, however nested",
         R"({"v":[1,{"grams":{"x":{}}},[[],"s"]],"grams":{"a":{"b":1}},"w":{"casing":{"b":1}},"casing":{"b":"B"},"n":null})",
         R"({"a":{"b":1}})", R"({"b":"B"})"},
    };
    const NgramFileReader::Limits small{.entriesPerTable = 2, .contexts = 4, .contextsAfterPrune = 3};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : {std::size_t(3), c.document.size()}) {
            Grams grams;
            Casing casing;
            ASSERT_EQ(NgramFileReader::parse(inPieces(c.document, piece), grams, casing, small), Outcome::loaded);
            Grams expected;
            Casing expectedCasing;
            parseWhole(R"({"grams":)" + c.grams + R"(,"casing":)" + c.casing + "}", expected, expectedCasing);
            EXPECT_EQ(grams, expected);
            EXPECT_EQ(casing, expectedCasing);
        }
    }
}

TEST_F(NgramFileReaderTest, ADocumentOfAnotherShapeIsRefusedAndChangesNothing)
{
    const std::pair<const char*, std::string> cases[] = {
        {"no casing", R"({"grams":{"":{"a":1}}})"},
        {"no grams", R"({"casing":{}})"},
        {"a count past the signed range", R"({"grams":{"":{"a":9223372036854775808}},"casing":{}})"},
        {"a fractional count", R"({"grams":{"":{"a":1.5}},"casing":{}})"},
        {"a written form that is no text", R"({"grams":{},"casing":{"a":1}})"},
        {"tables in a list", R"({"grams":[],"casing":{}})"},
        {"a table that is no object", R"({"grams":{"a":3},"casing":{}})"},
        {"a top level that is no object", R"("grams")"},
        {"cut short", R"({"grams":{"a":{"b":1}},"casing":{)"},
        {"something after the end", R"({"grams":{},"casing":{}} {})"},
        {"ill-formed text", "{\"grams\":{\"a\xFF\":{}},\"casing\":{}}"},
        {"nested past the depth limit", R"({"grams":{},"casing":{},"x":)" + std::string(300, '[') + std::string(300, ']') + "}"},
        {"empty", ""},
    };
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        Grams grams{{"kept", {{"as", 1}}}};
        Casing casing{{"as", "As"}};
        EXPECT_EQ(NgramFileReader::parse(inPieces(document, 5), grams, casing), Outcome::refused);
        EXPECT_EQ(grams, (Grams{{"kept", {{"as", 1}}}}));
        EXPECT_EQ(casing, (Casing{{"as", "As"}}));
    }
    Grams grams;
    Casing casing;
    EXPECT_EQ(NgramFileReader::read(dir.path / "none.json", 100, grams, casing), Outcome::missing);
    storeDocument(file(), R"({"grams":{},"casing":{}})");
    EXPECT_EQ(NgramFileReader::read(file(), 10, grams, casing), Outcome::refused) << "past the read limit";
    EXPECT_EQ(NgramFileReader::read(dir.path, 1000, grams, casing), Outcome::refused) << "a folder";
}

// A request to quit that comes while a large file is read ends the read before its next piece:
// nothing of it is kept, the file stays where it is (it is no bad file), and the model that read
// it never saves over it.
TEST_F(NgramFileReaderTest, ARequestToQuitStopsTheReadAndTheModelNeverSavesOverTheFile)
{
    Grams grams;
    Casing casing;
    for (int i = 0; i < 20000; ++i)
        grams["w" + std::to_string(i)] = {{"next", 1}};
    const std::string bytes = NgramModel::encode(grams, casing);
    ASSERT_GT(bytes.size(), 4 * AtomicFile::PieceReader::pieceBytes);
    storeDocument(file(), bytes);

    int asked = 0;
    Grams read{{"kept", {{"as", 1}}}};
    EXPECT_EQ(NgramFileReader::read(file(), NgramModel::kMaxFileBytes, read, casing, {}, [&] { return ++asked > 2; }),
              Outcome::stopped);
    EXPECT_EQ(asked, 3) << "asked before each piece";
    EXPECT_EQ(read, (Grams{{"kept", {{"as", 1}}}}));

    QuitRequest::note();
    {
        NgramModel model(file());
        QuitRequest::reset();
        EXPECT_TRUE(model.grams().empty());
        model.learnAccepted("some words", "");
        model.save();
        model.saveInBackground();
    }
    EXPECT_EQ(AtomicFile::read(file(), NgramModel::kMaxFileBytes).bytes, bytes) << "neither moved aside nor written";
    NgramModel again(file());
    EXPECT_EQ(again.grams().size(), 20000u);
}

} // namespace
} // namespace veln
