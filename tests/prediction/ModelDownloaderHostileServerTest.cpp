// The model download against a hub that does not play by the rules: endless headers, an absurd
// chunk length, an endless body, a body longer than announced, a body cut off, a hub that goes
// quiet. Each ends with a clear error within the stall window and leaves no partial file.
#include "prediction/ModelDownloader.h"

#include "platform/Platform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/SimPlatform.h"
#include "support/HostileServer.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veln {
namespace {

using test::HostileServer;

const std::string kOk = "HTTP/1.1 200 OK\r\n";

TEST(ModelDownloaderHostileServerTest, EachMisbehaviourEndsInAnErrorAndLeavesNoPartialFile)
{
    struct Case {
        const char* name;
        HostileServer::Script script;
        ModelDownloadError::Kind error;
    };
    const std::vector<Case> cases = {
        {"endless headers",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk))
                 return;
             const std::string header = "X-Filler: " + std::string(1000, 'h') + "\r\n";
             while (c.send(header)) {
             }
         },
         ModelDownloadError::Kind::network},
        {"a huge chunk, then quiet",
         [](HostileServer::Connection& c) {
             if (c.send(kOk + "Transfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n" + std::string(100000, 'm')))
                 c.stayQuiet();
         },
         ModelDownloadError::Kind::network},
        {"a chunk length no file can have",
         [](HostileServer::Connection& c) {
             c.send(kOk + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n" + std::string(1000, 'm'));
         },
         ModelDownloadError::Kind::network},
        {"a body longer than announced is only what was announced: too small for a model",
         [](HostileServer::Connection& c) { c.send(kOk + "Content-Length: 10\r\n\r\n" + std::string(200000, 'm')); },
         ModelDownloadError::Kind::wroteTooSmall},
        {"an endless body stops at the largest model's size",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "Transfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n"))
                 return;
             const std::string data(64 << 10, 'm');
             while (c.send(data)) {
             }
         },
         ModelDownloadError::Kind::network},
        {"a length beyond the largest model is refused",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "Content-Length: 1000000000000\r\n\r\n"))
                 return;
             const std::string data(64 << 10, 'm');
             while (c.send(data)) {
             }
         },
         ModelDownloadError::Kind::network},
        {"a body cut off",
         [](HostileServer::Connection& c) { c.send(kOk + "Content-Length: 2000000\r\n\r\n" + std::string(150000, 'm')); },
         ModelDownloadError::Kind::network},
        {"a hub that goes quiet mid-body",
         [](HostileServer::Connection& c) {
             if (c.send(kOk + "Content-Length: 2000000\r\n\r\n" + std::string(150000, 'm')))
                 c.stayQuiet();
         },
         ModelDownloadError::Kind::network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestLoop t;
        ScopedPlatform platform(sim::SimPlatform::make());
        test::TempDir models;
        HostileServer hub(c.script);
        ModelDownloader::Settings settings;
        settings.hubBase = hub.url("");
        settings.modelsDirectory = models.path();
        settings.http = std::make_shared<linux_platform::CurlHttpClient>();
        settings.connectTimeout = Millis(1000);
        settings.stallWindow = Millis(700);
        settings.maximumBytes = 4 << 20;

        std::optional<ModelDownloadOutcome> outcome;
        const auto start = std::chrono::steady_clock::now();
        ModelDownloader::ensureAvailable(ModelChoice::zuvo, settings, [&](ModelDownloadOutcome o) { outcome = o; });
        ASSERT_TRUE(t.loop.runUntil([&] { return outcome.has_value(); }, Millis(20000))) << "no answer";
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(outcome->ok());
        EXPECT_EQ(outcome->error->kind, c.error) << outcome->error->description();
        EXPECT_FALSE(outcome->error->description().empty());
        EXPECT_LT(took, std::chrono::milliseconds(4 * 700 + 1000)) << "within a few stall windows";
        settings.http.reset();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(models.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "no partial file: " << (left.empty() ? "" : left.front());
    }
}

} // namespace
} // namespace veln
