// The Accessibility probe on the simulated desktop: the target chosen by its bundle identifier,
// the switches turned on and put back, five samples, the web descendant, the text-marker walk, and
// the log file written privately at the end, never through a link left at its path.
#include "devtools/AXProbe.h"

#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimElement.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace veln {
namespace {

class AXProbeTest : public ::testing::Test {
protected:
    AXProbeTest() : scoped(sim::SimPlatform::make()), desktop(*sim::SimPlatform::current().desktop) {}

    // The probe's output lines without their prefix, and its status.
    std::optional<int> probe(const std::string& fragment)
    {
        std::optional<int> status;
        AXProbe::run(fragment, out, log(), [&](int s) { status = s; });
        for (int i = 0; i < 200 && !status; ++i) {
            testLoop.loop.runPending();
            testLoop.loop.advance(Millis(100));
        }
        return status;
    }

    std::filesystem::path log() const { return folder.path() / "axprobe.log"; }

    std::vector<std::string> printed() const
    {
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            EXPECT_TRUE(line.starts_with("AXPROBE: ")) << line;
            lines.push_back(line.substr(9));
        }
        return lines;
    }

    std::string logFile() const
    {
        std::ifstream in(log());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TestLoop testLoop;
    ScopedPlatform scoped;
    sim::Desktop& desktop;
    test::TempDir folder;
    std::ostringstream out;
};

TEST_F(AXProbeTest, NoMatchingApplicationLeavesOneLineInTheLog)
{
    desktop.launchApp("com.example.Notes", "Notes");
    ASSERT_EQ(probe("Mail"), 0);
    EXPECT_EQ(out.str(), "AXPROBE: no running app matching 'mail'\n");
    EXPECT_EQ(logFile(), "no running app matching 'mail'\n");
    struct stat info {};
    ASSERT_EQ(::stat(log().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(AXProbeTest, AWebFieldIsSampledWalkedAndTheSwitchesArePutBack)
{
    desktop.launchApp("com.example.Notes", "Notes");
    const auto pid = desktop.launchApp("org.example.TheBrowser", "The Browser");
    desktop.launchApp("org.example.thebrowser.helper", "Helper");
    auto window = desktop.addWindow(pid, "Checkout", Rect(100, 100, 800, 600));
    auto web = desktop.addWebArea(window, Rect(100, 130, 700, 500), "https://shop.example", "Deliver to the front desk");
    desktop.addElement(web, "AXButton", Rect(120, 500, 80, 30));
    auto field = desktop.addWebField(web, Rect(120, 140, 400, 24));
    desktop.focus(web);
    // The page has the focus and, inside it, the field.
    field->focused = true;
    const auto app = desktop.appElement(pid);
    app->enhancedUserInterface = false;
    app->manualAccessibility = true;

    // A link at the log's path must not be written through.
    const auto elsewhere = folder.path() / "elsewhere";
    std::ofstream(elsewhere) << "keep";
    std::filesystem::create_symlink(elsewhere, log());

    ASSERT_EQ(probe(""), 0);
    const auto lines = printed();
    ASSERT_EQ(lines.size(), 34u) << out.str();
    EXPECT_EQ(lines[0], "target: org.example.TheBrowser pid " + std::to_string(pid) + " \xE2\x80\x94 activating");
    EXPECT_EQ(lines[1], "EUI before: read err 0 value false");
    EXPECT_EQ(lines[2], "SET EUI err 0 \xC2\xB7 SET ManualAX err 0   (0 = success)");
    EXPECT_EQ(lines[3], "EUI after: read err 0 value true");
    EXPECT_TRUE(lines[4].starts_with("  [0] system-focused: role=AXWebArea value=")) << lines[4];
    // The page's field keeps its text in the page: it has no value of its own.
    EXPECT_EQ(lines[5], "  [0]   descendant: role=AXTextArea value=err " + std::to_string(code(AXError::attributeUnsupported)));
    EXPECT_TRUE(lines[6].starts_with("  [0] app-focused   : role=AXWebArea")) << lines[6];
    for (int sample = 0; sample < 5; ++sample) {
        const auto at = std::size_t(4 + sample * 4);
        EXPECT_TRUE(lines[at].starts_with("  [" + std::to_string(sample) + "] system-focused: ")) << lines[at];
        EXPECT_TRUE(lines[at + 2].starts_with("  [" + std::to_string(sample) + "] app-focused   : ")) << lines[at + 2];
    }
    ASSERT_EQ(lines[24], "marker walk from app-focused [AXWebArea]:") << out.str();
    EXPECT_EQ(lines[25], "  MARKER  [AXWebArea]: left=\"Deliver to the front desk\" caret=25 rect=true");
    EXPECT_TRUE(lines[27].starts_with("  MARKER /1 [AXTextArea]: ")) << lines[27];
    EXPECT_TRUE(lines[28].starts_with("focused element attributes: AXRole ")) << lines[28];
    EXPECT_EQ(lines[29], "  attr AXFocusedUIElement: err " + std::to_string(code(AXError::attributeUnsupported)));
    EXPECT_EQ(lines[30], "  attr AXSelectedTextMarkerRange: err 0");
    EXPECT_EQ(lines[31], "  attr AXStartTextMarker: err 0");
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("app-level attributes: ")) << lines[lines.size() - 2];
    EXPECT_EQ(lines.back(), "restored EUI err 0 \xC2\xB7 ManualAX err 0");
    EXPECT_FALSE(app->enhancedUserInterface);
    EXPECT_TRUE(app->manualAccessibility);
    EXPECT_EQ(desktop.frontmostPid(), pid);

    std::string expected;
    for (const auto& line : lines)
        expected += line + "\n";
    EXPECT_FALSE(std::filesystem::is_symlink(log()));
    EXPECT_EQ(logFile(), expected);
    std::ifstream kept(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST_F(AXProbeTest, ANativeFieldReportsItsLengthAndNoMarkers)
{
    const auto pid = desktop.launchApp("com.example.Notes", "Notes");
    auto window = desktop.addWindow(pid, "Notes", Rect(100, 100, 800, 600));
    auto field = desktop.addTextField(window, Rect(120, 150, 600, 300), "Crane hire on Friday");
    desktop.focus(field);
    ASSERT_EQ(probe("NOTES"), 0);
    const auto lines = printed();
    ASSERT_GE(lines.size(), 8u) << out.str();
    EXPECT_TRUE(lines[4].starts_with("  [0] system-focused: role=")) << lines[4];
    EXPECT_NE(lines[4].find(" value=20 chars children="), std::string::npos) << lines[4];
    EXPECT_TRUE(lines[5].starts_with("  [0] app-focused   : ")) << "no descendant line outside a web area";
    const auto walk = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("marker walk"); });
    ASSERT_NE(walk, lines.end());
    EXPECT_TRUE((walk + 1)->starts_with("  MARKER  [AX") && (walk + 1)->ends_with("]: nil")) << *(walk + 1);
}

} // namespace
} // namespace veln
