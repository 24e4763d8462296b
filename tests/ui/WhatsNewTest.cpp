#include "KitFixture.h"

#include "platform/DefaultsStore.h"
#include "platform/sim/MemoryAppBundle.h"
#include "ui/whatsnew/ReleaseNotes.h"
#include "ui/whatsnew/WhatsNew.h"
#include "ui/whatsnew/WhatsNewView.h"

#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

using WhatsNewTest = ui::test::KitFixture;

sim::MemoryAppBundle& simBundle()
{
    return static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
}

// One release as the file writes it, with `extra` spliced in before the closing brace.
std::string releaseJson(const std::string& version, const std::string& headline, const std::string& extra = "")
{
    return R"({"version":")" + version + R"(","date":"2026-01-02","tag":"beta","headline":")" + headline +
           R"(","items":["One","Two"])" + extra + "}";
}

TEST_F(WhatsNewTest, TheFileGivesTheRunningVersionsNotesOrTheFallback)
{
    const std::string big(ReleaseNotes::maxTextBytes + 1, 'x');
    std::string manyItems = "[";
    for (std::size_t i = 0; i <= ReleaseNotes::maxItems; ++i)
        manyItems += std::string(i ? "," : "") + "\"i" + std::to_string(i) + "\"";
    manyItems += "]";
    std::string deep(300, '[');
    deep += std::string(300, ']');

    struct Case {
        const char* name;
        std::optional<std::string> file;
        // Empty: the fallback for "2.0" is expected.
        std::string headline;
    };
    const std::vector<Case> cases = {
        {"no resource", std::nullopt, ""},
        {"the second entry matches", "[" + releaseJson("1.0", "old") + "," + releaseJson("2.0", "new") + "]", "new"},
        {"no entry matches: the first", "[" + releaseJson("1.1", "first") + "," + releaseJson("1.0", "second") + "]", "first"},
        {"extra keys are ignored", "[" + releaseJson("2.0", "extra", R"(,"links":{"a":[1,2]},"n":3)") + "]", "extra"},
        {"empty array", "[]", ""},
        {"empty file", "", ""},
        {"not JSON", "release notes", ""},
        {"an object, not an array", releaseJson("2.0", "x"), ""},
        {"trailing garbage", "[" + releaseJson("2.0", "x") + "] ]", ""},
        {"an entry lacks tag, another matches",
         "[" + releaseJson("2.0", "x") + R"(,{"version":"1","date":"","headline":"h","items":[]}])", ""},
        {"a null value", R"([{"version":"2.0","date":null,"tag":"","headline":"h","items":[]}])", ""},
        {"a number for a string", R"([{"version":2.0,"date":"","tag":"","headline":"h","items":[]}])", ""},
        {"items not an array", R"([{"version":"2.0","date":"","tag":"","headline":"h","items":"a"}])", ""},
        {"an item not a string", R"([{"version":"2.0","date":"","tag":"","headline":"h","items":["a",1]}])", ""},
        {"an entry not an object", "[" + releaseJson("2.0", "x") + ",\"2.0\"]", ""},
        {"a huge headline", "[" + releaseJson("2.0", big) + "]", ""},
        {"a huge item", R"([{"version":"2.0","date":"","tag":"","headline":"h","items":[")" + big + "\"]}]", ""},
        {"too many items", R"([{"version":"2.0","date":"","tag":"","headline":"h","items":)" + manyItems + "}]", ""},
        {"a huge file", "[" + releaseJson("2.0", "x") + std::string(ReleaseNotes::maxFileBytes, ' ') + "]", ""},
        {"ill-formed UTF-8 in a string", "[" + releaseJson("2.0", "caf\xC3") + "]", ""},
        {"ill-formed UTF-8 outside strings", "[\xFF" + releaseJson("2.0", "x") + "]", ""},
        {"a NUL byte", std::string("[\0]", 3), ""},
        {"nesting past the parser's bound", deep, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReleaseNotes notes = ReleaseNotes::choose(c.file, "2.0");
        if (c.headline.empty()) {
            EXPECT_EQ(notes, (ReleaseNotes{"2.0", "", "beta", "Veln updated.", {}}));
        } else {
            EXPECT_EQ(notes.headline, c.headline);
            EXPECT_EQ(notes.items, (std::vector<std::string>{"One", "Two"}));
        }
    }
}

TEST_F(WhatsNewTest, TheCurrentNotesAreChosenOnceFromTheBundle)
{
    simBundle().setInfo("CFBundleShortVersionString", "2.0");
    simBundle().setData("releases", "json", "[" + releaseJson("1.0", "old") + "," + releaseJson("2.0", "new") + "]");
    EXPECT_EQ(ReleaseNotes::current().headline, "new");
    simBundle().setData("releases", "json", "[]");
    EXPECT_EQ(ReleaseNotes::current().headline, "new") << "a later change of the resource waits for the next launch";

    veln::test::resetSharedInstances();
    simBundle().removeInfo("CFBundleShortVersionString");
    EXPECT_EQ(ReleaseNotes::current(), (ReleaseNotes{"0", "", "beta", "Veln updated.", {}}));
}

TEST_F(WhatsNewTest, NotesAreDueUntilTheRunningVersionWasSeen)
{
    auto& defaults = *Platform::current().defaults;
    simBundle().setInfo("CFBundleShortVersionString", "2.0");
    EXPECT_TRUE(WhatsNew::shouldShow()) << "never seen";
    defaults.set("lastSeenReleaseNotesVersion", 2.0);
    EXPECT_TRUE(WhatsNew::shouldShow()) << "a value we never write counts as unseen";
    defaults.set("lastSeenReleaseNotesVersion", "1.9");
    EXPECT_TRUE(WhatsNew::shouldShow());
    WhatsNew::markSeen();
    EXPECT_EQ(defaults.get("lastSeenReleaseNotesVersion"), nlohmann::json("2.0"));
    EXPECT_FALSE(WhatsNew::shouldShow());
}

TEST_F(WhatsNewTest, TheWindowShowsTheNotesAndTheButtonDismissesEachTime)
{
    int dismissed = 0;
    ReleaseNotes notes{"2.0", "2026-01-02", "rc", "Faster ghosts.", {"Tab takes a word.", "Esc hides it.", "Tab takes a word."}};
    auto host = WhatsNewView(notes, [&dismissed] { ++dismissed; }).host();
    ui::ViewDriver driver(host);

    EXPECT_EQ(host->viewName(), "WhatsNewView");
    EXPECT_EQ(host->fittingSize().width, 420);
    EXPECT_EQ(host->fittingSize().height, 480);
    EXPECT_TRUE(driver.exists(ui::byText("What's new in Veln 2.0")));
    EXPECT_TRUE(driver.exists(ui::byText("Faster ghosts.")));
    EXPECT_EQ(driver.findAll(ui::byText("Tab takes a word.")).size(), 2u) << "a repeated item keeps its row";
    EXPECT_TRUE(driver.exists(ui::byText("Esc hides it.")));
    EXPECT_FALSE(driver.exists(ui::byText("2026-01-02")));
    EXPECT_FALSE(driver.exists(ui::byText("rc")));

    const std::string outline = driver.outline();
    EXPECT_NE(outline.find("sparkle"), std::string::npos);
    EXPECT_NE(outline.find("maxHeight=260"), std::string::npos) << outline;

    driver.find(ui::byText("Start typing")).click();
    driver.find(ui::byText("Start typing")).click();
    EXPECT_EQ(dismissed, 2);
}

TEST_F(WhatsNewTest, TheFallbackShowsTheVersionAndAnEmptyList)
{
    auto host = WhatsNewView(ReleaseNotes::fallback("0"), {}).host();
    ui::ViewDriver driver(host);
    EXPECT_TRUE(driver.exists(ui::byText("What's new in Veln 0")));
    EXPECT_TRUE(driver.exists(ui::byText("Veln updated.")));
    EXPECT_FALSE(driver.exists(ui::byText("sparkle")));
    EXPECT_EQ(driver.outline().find("sparkle"), std::string::npos);
    driver.find(ui::byText("Start typing")).click(); // no callback: nothing happens, nothing breaks
}

} // namespace
} // namespace veln
