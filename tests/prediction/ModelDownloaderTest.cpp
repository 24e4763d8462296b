// Model downloads against a loopback hub: existing copies, answers the file is refused on, redirects,
// unknown lengths, stalls, and what stays on disk afterwards.
#include "prediction/ModelDownloader.h"


#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "prediction/EngineTestSupport.h"
#include "support/LoopbackServer.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <sys/stat.h>

namespace veln {
namespace {

const std::string kZuvoPath = "/ggml-org/Qwen3-VL-2B-Instruct-GGUF/resolve/main/Qwen3-VL-2B-Instruct-Q8_0.gguf";
constexpr const char* kZuvoFile = "Qwen3-VL-2B-Instruct-Q8_0.gguf";

class ModelDownloaderTest : public ::testing::Test {
protected:
    ModelDownloader::Settings settings()
    {
        ModelDownloader::Settings s;
        s.hubBase = server.url("");
        s.modelsDirectory = models.path / "Models";
        s.http = http;
        s.onProgress = [this](double p) { progress.push_back(p); };
        s.stallWindow = Millis(1000);
        return s;
    }
    ModelDownloadOutcome download(ModelDownloader::Settings s)
    {
        std::optional<ModelDownloadOutcome> outcome;
        ModelDownloader::ensureAvailable(ModelChoice::zuvo, std::move(s), [&](ModelDownloadOutcome o) { outcome = o; });
        EXPECT_TRUE(testLoop.loop.runUntil([&] { return outcome.has_value(); }, Millis(30000)))
            << "the download never answered";
        return outcome.value_or(ModelDownloadOutcome{});
    }
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(models.path / "Models", ignored)) {
            const auto name = entry.path().filename().string();
            if (name != kZuvoFile)
                names.push_back(name);
        }
        return names;
    }

    test::TestLoop testLoop;
    test::TempFolder models;
    test::LoopbackServer server;
    std::shared_ptr<HttpClient> http = std::make_shared<linux_platform::CurlHttpClient>();
    std::vector<double> progress;
};

TEST_F(ModelDownloaderTest, ExistingCopyIsUsedOnlyFromTheMinimumSize)
{
    struct Case {
        const char* name;
        std::size_t existing;
        bool downloads;
    };
    const Case cases[] = {{"999,999 bytes is downloaded again", 999'999, true},
                          {"1,000,000 bytes is used as it is", 1'000'000, false}};
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(1'200'000, 'm'), "application/octet-stream");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(models.path / "Models");
        models.write("Models/" + std::string(kZuvoFile), c.existing);
        const auto before = server.received().size();
        progress.clear();
        const auto outcome = download(settings());
        ASSERT_TRUE(outcome.ok());
        EXPECT_EQ(*outcome.path, models.path / "Models" / kZuvoFile);
        EXPECT_EQ(server.received().size() - before, c.downloads ? 1u : 0u);
        EXPECT_EQ(std::filesystem::file_size(*outcome.path), c.downloads ? 1'200'000u : c.existing);
        EXPECT_EQ(progress.empty(), !c.downloads) << "no download leaves the progress alone";
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(ModelDownloaderTest, TheAnswerGoesToTheLoopTheRequestWasMadeOn)
{
    std::filesystem::create_directories(models.path / "Models");
    models.write("Models/" + std::string(kZuvoFile), 1'000'000);
    // The first request is made while another loop is installed, which is then replaced; the
    // answer, made on the file worker, must not reach the loop installed at that moment.
    MainLoop earlier;
    MainLoop::install(&earlier);
    bool firstAnswered = false;
    ModelDownloader::ensureAvailable(ModelChoice::zuvo, settings(), [&](ModelDownloadOutcome) { firstAnswered = true; });
    MainLoop::install(&testLoop.loop);
    const auto second = download(settings()); // the worker is serial: the first answer was made before
    EXPECT_TRUE(second.ok());
    EXPECT_FALSE(firstAnswered) << "answered on a loop it was never asked on";
    MainLoop::install(&earlier);
    earlier.runPending();
    MainLoop::install(&testLoop.loop);
    EXPECT_TRUE(firstAnswered);
}

TEST_F(ModelDownloaderTest, RefusedAnswersLeaveNothingBehind)
{
    struct Case {
        const char* name;
        int status;
        std::size_t body;
        ModelDownloadError::Kind kind;
        std::string text;
    };
    const Case cases[] = {
        {"not found", 404, 20, ModelDownloadError::Kind::badResponse, "Model download failed (HTTP 404)."},
        {"server error", 503, 20, ModelDownloadError::Kind::badResponse, "Model download failed (HTTP 503)."},
        {"too small", 200, 512, ModelDownloadError::Kind::wroteTooSmall,
         "Downloaded model is too small (512 bytes) \u2014 aborting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", kZuvoPath, [&c](const httplib::Request&, httplib::Response& r) {
            r.status = c.status;
            r.set_content(std::string(c.body, 'e'), "text/html");
        });
        const auto outcome = download(settings());
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error->kind, c.kind);
        EXPECT_EQ(outcome.error->description(), c.text);
        EXPECT_TRUE(leftovers().empty()) << "the partial file is removed";
        EXPECT_FALSE(std::filesystem::exists(models.path / "Models" / kZuvoFile));
    }
}

TEST_F(ModelDownloaderTest, RedirectsUnknownLengthsAndPrivateFiles)
{
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/cdn/model.gguf"); });
    server.on("GET", "/cdn/model.gguf", [](const httplib::Request&, httplib::Response& r) {
        // Chunked: no length is announced, so progress cannot be reported until the end.
        r.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            if (offset >= 1'000'000) {
                sink.done();
                return true;
            }
            const std::string chunk(100'000, 'c');
            sink.write(chunk.data(), chunk.size());
            return true;
        });
    });
    const auto outcome = download(settings());
    ASSERT_TRUE(outcome.ok()) << outcome.error->description();
    EXPECT_EQ(std::filesystem::file_size(*outcome.path), 1'000'000u);
    EXPECT_EQ(progress, (std::vector<double>{0.0, 1.0}));
    struct stat info {};
    ASSERT_EQ(::stat(outcome.path->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ModelDownloaderTest, KnownLengthReportsRisingProgress)
{
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(3'000'000, 'm'), "application/octet-stream");
    });
    const auto outcome = download(settings());
    ASSERT_TRUE(outcome.ok());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(ModelDownloaderTest, WithoutItsOwnBaseTheHubComesFromTheUserDefault)
{
    ScopedPlatform platform(sim::SimPlatform::make());
    EXPECT_EQ(ModelDownloader::configuredHubBase(), ModelTiers::defaultHubBase);
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(1'200'000, 'm'), "application/octet-stream");
    });
    Platform::current().defaults->set("modelHubBaseURL", server.url(""));
    auto s = settings();
    s.hubBase.clear();
    EXPECT_TRUE(download(std::move(s)).ok());
    EXPECT_EQ(server.received().size(), 1u);
}

TEST_F(ModelDownloaderTest, WithoutAProgressSinkTheDownloadStillCompletes)
{
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(1'500'000, 'm'), "application/octet-stream");
    });
    auto s = settings();
    s.onProgress = nullptr;
    const auto outcome = download(std::move(s));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(std::filesystem::file_size(*outcome.path), 1'500'000u);
}

TEST_F(ModelDownloaderTest, TheFinishedFileIsFlushedOffTheMainLoop)
{
    server.on("GET", kZuvoPath, [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(1'100'000, 'm'), "application/octet-stream");
    });
    std::atomic<int> flushes{0};
    std::atomic<bool> onMain{false};
    auto s = settings();
    s.flush = [&](int fd) {
        ++flushes;
        onMain = MainLoop::main().isMainThread();
        return ::fsync(fd);
    };
    const auto outcome = download(std::move(s));
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(flushes.load(), 1);
    EXPECT_FALSE(onMain.load()) << "a multi-gigabyte flush would freeze the main loop for seconds";
    EXPECT_EQ(progress.back(), 1.0);
}

TEST_F(ModelDownloaderTest, PartialFilesOfDeadDownloadsAreSwept)
{
    const auto folder = models.path / "Models";
    std::filesystem::create_directories(folder);
    models.write("Models/" + std::string(kZuvoFile), 1'000'000);
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Entry {
        const char* name;
        bool old;
        bool kept;
    };
    const Entry entries[] = {
        {"tarno-dl-5D1C0F4E-0000-4000-8000-000000000001.gguf", true, false},
        {"tarno-dl-5D1C0F4E-0000-4000-8000-000000000002.gguf", false, true}, // a live download elsewhere
        {"tarno-dl-notes.txt", true, true},
        {"other-model.gguf", true, true},
    };
    for (const auto& e : entries) {
        models.write("Models/" + std::string(e.name), 10);
        if (e.old)
            std::filesystem::last_write_time(folder / e.name, longAgo);
    }
    ASSERT_TRUE(download(settings()).ok());
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(std::filesystem::exists(folder / e.name), e.kept);
    }
    EXPECT_TRUE(server.received().empty()) << "the model was there already";
}

TEST_F(ModelDownloaderTest, StalledTransferEndsInAnErrorAndPlainHttpElsewhereIsRefused)
{
    server.on("GET", kZuvoPath, [this](const httplib::Request&, httplib::Response& r) {
        r.set_content_provider(2'000'000, "application/octet-stream", [this](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) {
                const std::string first(1000, 's');
                sink.write(first.data(), first.size());
                return true;
            }
            server.waitForGate("never"); // the server goes quiet until the test ends
            return false;
        });
    });
    auto outcome = download(settings());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, ModelDownloadError::Kind::network);
    // It names the download and the way out.
    EXPECT_EQ(outcome.error->description(), "Model download failed. The transfer stalled. Try again when you're "
                                            "online, or point Veln at a GGUF file with TARNO_GGUF.");
    EXPECT_TRUE(leftovers().empty());
    server.openGate("never");

    auto s = settings();
    s.hubBase = "http://example.com";
    outcome = download(s);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->kind, ModelDownloadError::Kind::network) << "plain HTTP only to loopback";
    // Trying again would not help: only the file the user has does.
    EXPECT_EQ(outcome.error->description(), "Model download failed. Only HTTPS addresses are allowed, except to "
                                            "this computer. Point Veln at a GGUF file you have with TARNO_GGUF.");

    // Nobody answers at all, as without a network.
    s = settings();
    s.hubBase = "http://127.0.0.1:1";
    outcome = download(s);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error->description(), "Model download failed. Could not connect to the server. Try again "
                                            "when you're online, or point Veln at a GGUF file with TARNO_GGUF.");
}

} // namespace
} // namespace veln
