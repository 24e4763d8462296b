#include "app/Feedback.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "platform/OsVersion.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/MemoryAppBundle.h"
#include "support/LoopbackServer.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace veln {
namespace {

TEST(FeedbackTest, TitleIsTheFirstNonEmptyLineCutTo120Characters)
{
    const std::string long200(200, 'a');
    std::string emoji;
    for (int i = 0; i < 130; ++i)
        emoji += "👩‍💻";
    struct Case {
        const char* name;
        std::string text;
        std::string title;
    };
    const Case cases[] = {
        {"two empty lines first", "\n\nCrash on save\nmore", "Crash on save"},
        {"one long line", long200, long200.substr(0, 120)},
        {"empty", "", ""},
        {"line feeds only", "\n\n\n", "\n\n\n"},
        {"characters not bytes", emoji, text::graphemePrefix(emoji, 120)},
        {"spaces are content", "   \nsecond", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feedback::title(c.text), c.title);
    }
    EXPECT_EQ(text::graphemeCount(Feedback::title(emoji)), 120u);
}

TEST(FeedbackTest, BodyKeepsTheTextAndAppendsThePlacementSummary)
{
    EXPECT_EQ(Feedback::body("", "(no recent predictions captured)"),
              "\n\n---\nGhost placement (recent, no content):\n(no recent predictions captured)");
    EXPECT_EQ(Feedback::body("  It broke  ", "a — painted 1/2"),
              "  It broke  \n\n---\nGhost placement (recent, no content):\na — painted 1/2");
}

TEST(FeedbackTest, KindsAreSentByTheirNames)
{
    EXPECT_EQ(Feedback::toString(Feedback::Kind::bug), "bug");
    EXPECT_EQ(Feedback::toString(Feedback::Kind::feedback), "feedback");
    EXPECT_EQ(Feedback::kindFromString("bug"), Feedback::Kind::bug);
    EXPECT_FALSE(Feedback::kindFromString("Bug"));
}

struct FeedbackSubmitTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    test::LoopbackServer server;
    int status = 201;

    FeedbackSubmitTest()
    {
        Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
        Platform::current().defaults->set("serviceBaseURL", server.url(""));
        server.on("POST", "/api/issue", [this](const httplib::Request&, httplib::Response& res) { res.status = status; });
    }
    ~FeedbackSubmitTest() override
    {
        Feedback::setPlacementSummarySource(nullptr);
        t.loop.runPending();
        Platform::current().http.reset();
        test::resetSharedInstances();
    }
    std::optional<bool> submit(const std::string& text, Feedback::Kind kind)
    {
        std::optional<bool> answer;
        int calls = 0;
        Feedback::submit(text, kind, [&](bool ok) {
            EXPECT_TRUE(MainLoop::main().isMainThread());
            answer = ok;
            ++calls;
        });
        EXPECT_TRUE(t.loop.runUntil([&] { return answer.has_value(); })) << "the report never answered";
        t.loop.runPending();
        EXPECT_EQ(calls, 1);
        return answer;
    }
};

TEST_F(FeedbackSubmitTest, TheReportIsOneJsonObjectWithEnvironmentAndSummary)
{
    auto& bundle = static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
    bundle.setInfo("CFBundleShortVersionString", "2.1");
    bundle.setInfo("CFBundleVersion", "57");
    Feedback::setPlacementSummarySource([] { return std::string("com.apple.mail — painted 1/1 · AXTextArea · web:no"); });

    EXPECT_EQ(submit("\nGhost text misplaced\nin Mail", Feedback::Kind::bug), true);
    ASSERT_EQ(server.received().size(), 1u);
    const auto post = server.received()[0];
    EXPECT_EQ(post.headers.find("Content-Type")->second, "application/json");
    const auto body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body["kind"], "bug");
    EXPECT_EQ(body["title"], "Ghost text misplaced");
    EXPECT_EQ(body["body"], "\nGhost text misplaced\nin Mail\n\n---\nGhost placement (recent, no content):\n"
                            "com.apple.mail — painted 1/1 · AXTextArea · web:no");
    EXPECT_EQ(body["environment"], "Veln 2.1 (57) · " + OsVersion::displayString());

    bundle.removeInfo("CFBundleVersion");
    bundle.setInfo("CFBundleShortVersionString", 2);
    EXPECT_EQ(Feedback::environmentLine(), "Veln ? (?) · " + OsVersion::displayString());
}

TEST_F(FeedbackSubmitTest, ANon2xxAnswerOrNoUsableServiceReportsFalse)
{
    status = 500;
    EXPECT_EQ(submit("x", Feedback::Kind::feedback), false);
    status = 299;
    EXPECT_EQ(submit("x", Feedback::Kind::feedback), true);
    EXPECT_EQ(nlohmann::json::parse(server.received().back().body)["body"],
              "x\n\n---\nGhost placement (recent, no content):\n(no recent predictions captured)");

    Platform::current().defaults->set("serviceBaseURL", "http://example.org");
    EXPECT_EQ(submit("x", Feedback::Kind::feedback), false);
    EXPECT_EQ(server.received().size(), 2u) << "nothing goes over plain HTTP to another machine";
}

} // namespace
} // namespace veln
