#include "app/Telemetry.h"

#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "base/Text.h"
#include "base/Uuid.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "support/LoopbackServer.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

namespace veln {
namespace {

TelemetryRecord record(std::string outcome, std::string app = "com.apple.mail", std::string left = "Dear team,",
                       std::string suggestion = "thank you")
{
    return {Uuid::make(), WallTime(std::chrono::milliseconds(1767603600123)), std::move(app), std::move(left),
            std::move(suggestion), std::move(outcome), "llm"};
}

// A transport whose requests never complete, to show that a lost answer cannot block uploads.
class SilentHttpClient final : public HttpClient {
public:
    std::vector<HttpCompletion> pending;
    std::vector<HttpTask> tasks;
    HttpTask send(HttpRequest, HttpCompletion completion) override
    {
        pending.push_back(std::move(completion));
        tasks.emplace_back(std::make_shared<HttpTask::State>());
        return tasks.back();
    }
    HttpTask download(HttpRequest, DownloadOptions, HttpCompletion completion) override
    {
        return send({}, std::move(completion));
    }
};

struct TelemetryTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    test::LoopbackServer server;
    std::vector<TelemetryRecord> history;
    std::atomic<int> status{200};

    TelemetryTest()
    {
        Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
        Platform::current().defaults->set("serviceBaseURL", server.url(""));
        Telemetry::setRecordSource([this] { return history; });
        server.on("POST", "/api/telemetry", [this](const httplib::Request&, httplib::Response& res) { res.status = status; });
        server.on("DELETE", "/api/telemetry", [this](const httplib::Request&, httplib::Response& res) { res.status = status; });
        SettingsStore::shared().shareTelemetry = true;
    }
    ~TelemetryTest() override
    {
        test::resetSharedInstances();
        Telemetry::setRecordSource(nullptr);
        t.loop.runPending();
        Platform::current().http.reset();
        test::resetSharedInstances();
    }

    std::vector<test::LoopbackServer::Received> posts() const
    {
        std::vector<test::LoopbackServer::Received> out;
        for (auto& r : server.received())
            if (r.method == "POST")
                out.push_back(r);
        return out;
    }
    // Flushes and waits until the batch's answer was handled.
    void flushAndSettle()
    {
        Telemetry::shared().flush();
        ASSERT_TRUE(t.loop.runUntil([] { return !Telemetry::shared().isSending(); })) << "the upload never finished";
    }
    std::vector<std::string> sentIds(std::size_t post) const
    {
        auto body = nlohmann::json::parse(posts().at(post).body);
        std::vector<std::string> out;
        for (auto& e : body["events"])
            out.push_back(e["outcome"].get<std::string>() + ":" + e["ts"].dump());
        return out;
    }
};

TEST_F(TelemetryTest, WithoutConsentOrSettledRecordsNothingIsSentOrMarked)
{
    history = {record("accepted-word"), record("dismissed"), record("ignored")};
    SettingsStore::shared().shareTelemetry = false;
    Telemetry::shared().flush();
    EXPECT_FALSE(Telemetry::shared().isSending());
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());

    SettingsStore::shared().shareTelemetry = true;
    history = {record("shown"), record("shown")};
    Telemetry::shared().flush();
    EXPECT_FALSE(Telemetry::shared().isSending());
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());
    t.loop.runPending();
    EXPECT_TRUE(server.received().empty());
}

TEST_F(TelemetryTest, ABatchCarriesTheEventsWithTheirCutsAndCategories)
{
    std::string longLeft;
    for (int i = 0; i < 250; ++i)
        longLeft += i % 2 ? "a" : "👍🏽";
    std::string longSuggestion(300, 'x');
    longSuggestion.replace(0, 1, "é");
    history = {record("accepted-phrase", "com.tinyspeck.SlackMacGap", longLeft, longSuggestion),
               record("dismissed", "org.mozilla.firefox", "private words", "secret words"),
               record("shown")};
    history[0].source = "foundation";
    SettingsStore::shared().model = ModelChoice::varo;

    flushAndSettle();

    ASSERT_EQ(posts().size(), 1u);
    const auto post = posts()[0];
    EXPECT_EQ(post.path, "/api/telemetry");
    EXPECT_EQ(post.headers.find("Content-Type")->second, "application/json");
    const auto body = nlohmann::json::parse(post.body);
    EXPECT_EQ(body["installID"], SettingsStore::shared().installID());
    EXPECT_EQ(body["appVersion"], VELN_VERSION);
    ASSERT_EQ(body["events"].size(), 2u);

    const auto& accepted = body["events"][0];
    EXPECT_EQ(accepted["ts"], 1767603600123);
    EXPECT_EQ(accepted["appCategory"], "messaging");
    EXPECT_EQ(accepted["model"], "varo");
    EXPECT_EQ(accepted["prefix"], text::graphemeSuffix(longLeft, 240));
    EXPECT_EQ(text::graphemeCount(accepted["prefix"].get<std::string>()), 240u);
    EXPECT_EQ(accepted["suggestion"], longSuggestion.substr(0, 241)) << "240 characters, the first being two bytes";
    EXPECT_EQ(accepted["accepted"], true);
    EXPECT_EQ(accepted["outcome"], "accepted-phrase");
    EXPECT_EQ(accepted["source"], "foundation");

    const auto& dismissed = body["events"][1];
    EXPECT_EQ(dismissed["appCategory"], "browser");
    EXPECT_EQ(dismissed["prefix"], "");
    EXPECT_EQ(dismissed["suggestion"], "");
    EXPECT_EQ(dismissed["accepted"], false);

    EXPECT_EQ(Telemetry::shared().uploaded(), (std::set<std::string>{history[0].id, history[1].id}));
    flushAndSettle();
    EXPECT_EQ(posts().size(), 1u) << "sent records are not sent again";
}

TEST_F(TelemetryTest, AboutOneInTenIgnoredRecordsIsSentAndTheRestNeverAgain)
{
    std::size_t sampled = 0;
    for (int i = 0; i < 400; ++i) {
        history.push_back(record("ignored"));
        sampled += Telemetry::inSample(history.back().id) ? 1 : 0;
    }
    EXPECT_GT(sampled, 20u);
    EXPECT_LT(sampled, 70u);

    flushAndSettle();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts()[0].body)["events"].size(), sampled);
    EXPECT_EQ(Telemetry::shared().uploaded().size(), history.size());
    flushAndSettle();
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(TelemetryTest, SensitiveRecordsAreSkippedButStayEligible)
{
    history = {record("accepted-word", "com.agilebits.onepassword7"), record("accepted-word", "com.apple.mail", "my IBAN is"),
               record("accepted-word", "com.apple.mail", "hello", "card number 4111"), record("dismissed")};
    flushAndSettle();
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(posts()[0].body)["events"].size(), 1u);
    EXPECT_EQ(Telemetry::shared().uploaded(), std::set<std::string>{history[3].id});
}

TEST_F(TelemetryTest, OneBatchAtATimeAndAFailedBatchIsSentAgain)
{
    server.on("POST", "/api/telemetry", [this](const httplib::Request&, httplib::Response& res) {
        server.waitForGate("answer");
        res.status = status;
    });
    history = {record("accepted-word"), record("dismissed")};
    status = 500;
    Telemetry::shared().flush();
    EXPECT_TRUE(Telemetry::shared().isSending());
    ASSERT_TRUE(server.waitForRequests(1)) << "the batch never arrived";
    Telemetry::shared().flush();
    server.openGate("answer");
    ASSERT_TRUE(t.loop.runUntil([] { return !Telemetry::shared().isSending(); }));
    EXPECT_EQ(posts().size(), 1u) << "a flush while a batch is in flight sends nothing";
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());

    status = 200;
    flushAndSettle();
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(posts()[1].body.size(), posts()[0].body.size()) << "the same records go again";
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 2u);
}

TEST_F(TelemetryTest, AnUploadWhoseAnswerNeverComesIsGivenUpAndTheLateAnswerIgnored)
{
    auto silent = std::make_shared<SilentHttpClient>();
    Platform::current().http = silent;
    history = {record("accepted-word")};
    Telemetry::shared().flush();
    ASSERT_TRUE(Telemetry::shared().isSending());
    t.loop.advance(Telemetry::requestTimeout + Telemetry::watchdogGrace - Millis(1));
    EXPECT_TRUE(Telemetry::shared().isSending());
    t.loop.advance(Millis(1));
    EXPECT_FALSE(Telemetry::shared().isSending()) << "a lost answer must not block uploads for ever";
    EXPECT_TRUE(silent->tasks[0].isCancelled());
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());

    Telemetry::shared().flush();
    ASSERT_EQ(silent->pending.size(), 2u) << "the record is sent again";
    HttpResponse late;
    late.status = 200;
    silent->pending[0](late);
    EXPECT_TRUE(Telemetry::shared().isSending()) << "the first batch's late answer must not end the second";
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());
    silent->pending[1](late);
    EXPECT_FALSE(Telemetry::shared().isSending());
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 1u);
}

TEST_F(TelemetryTest, MoreThan2000UploadedIdentifiersArePrunedToTheHistory)
{
    for (int i = 0; i < 1500; ++i)
        history.push_back(record("accepted-word"));
    flushAndSettle();
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 1500u);

    history.clear();
    for (int i = 0; i < 400; ++i)
        history.push_back(record("dismissed"));
    flushAndSettle();
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 1900u) << "not above 2000: kept whole";

    history.erase(history.begin(), history.begin() + 300);
    for (int i = 0; i < 200; ++i)
        history.push_back(record("dismissed"));
    flushAndSettle();
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 300u) << "2100 pruned to the identifiers still in the history";
}

TEST_F(TelemetryTest, DeleteReportsTheAnswerAndRecordsInMemoryAreNotUploadedAgain)
{
    history = {record("accepted-word"), record("dismissed"), record("shown")};
    flushAndSettle();
    ASSERT_EQ(posts().size(), 1u);

    struct Case {
        const char* name;
        int status;
        bool expected;
    };
    for (const Case c : {Case{"refused", 500, false}, Case{"deleted", 204, true}}) {
        SCOPED_TRACE(c.name);
        status = c.status;
        std::optional<bool> answer;
        Telemetry::shared().deleteSharedData([&](bool ok) {
            EXPECT_TRUE(MainLoop::main().isMainThread());
            answer = ok;
        });
        ASSERT_TRUE(t.loop.runUntil([&] { return answer.has_value(); })) << "the delete never answered";
        EXPECT_EQ(*answer, c.expected);
        const auto last = server.received().back();
        EXPECT_EQ(last.method, "DELETE");
        EXPECT_EQ(nlohmann::json::parse(last.body), (nlohmann::json{{"installID", SettingsStore::shared().installID()}}));
    }
    status = 200;
    history[2].outcome = "accepted-word";
    history.push_back(record("accepted-phrase"));
    flushAndSettle();
    ASSERT_EQ(posts().size(), 2u);
    const auto body = nlohmann::json::parse(posts()[1].body);
    ASSERT_EQ(body["events"].size(), 1u) << "only the record made after the delete goes up";
    EXPECT_EQ(body["events"][0]["outcome"], "accepted-phrase");
}

TEST_F(TelemetryTest, TheTimerFlushesEvery180Seconds)
{
    history = {record("accepted-word")};
    Telemetry::shared().start();
    t.loop.advance(Millis(179999));
    EXPECT_FALSE(Telemetry::shared().isSending());
    EXPECT_TRUE(Telemetry::shared().uploaded().empty());
    t.loop.advance(Millis(1));
    ASSERT_TRUE(server.waitForRequests(1)) << "no upload at 180 s";
    ASSERT_TRUE(t.loop.runUntil([] { return !Telemetry::shared().isSending(); }));
    EXPECT_EQ(Telemetry::shared().uploaded().size(), 1u);
    history.push_back(record("dismissed"));
    t.loop.advance(Telemetry::uploadInterval);
    ASSERT_TRUE(t.loop.runUntil([] { return !Telemetry::shared().isSending(); }));
    EXPECT_EQ(posts().size(), 2u);
}

TEST(TelemetryCategoryTest, TheFirstMatchingCategoryWins)
{
    struct Case {
        const char* bundleID;
        const char* category;
    };
    const Case cases[] = {
        {"com.apple.mail", "email"},
        {"com.microsoft.Outlook", "email"},
        {"COM.EXAMPLE.MAILER", "email"},
        {"com.apple.MobileSMS.messages", "messaging"},
        {"com.hnc.Discord", "messaging"},
        {"com.google.Chrome", "browser"},
        {"company.thebrowser.Browser.arc", "browser"},
        {"com.example.search", "browser"},
        {"md.obsidian", "browser"}, // "dia" inside "obsidian"
        {"net.shinyfrog.bear", "notes"},
        {"com.microsoft.Word", "docs"},
        {"com.apple.TextEdit", "docs"},
        {"com.reddit.app", "social"},
        {"com.apple.Terminal", "other"},
        {"", "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleID);
        EXPECT_EQ(Telemetry::category(c.bundleID), c.category);
    }
}

} // namespace
} // namespace veln
