#include "platform/sim/ScriptedHttpClient.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using sim::ScriptedHttpClient;

HttpResponse answer(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

HttpRequest get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

class ScriptedHttpClientTest : public ::testing::Test {
protected:
    test::TestLoop t;
    ScriptedHttpClient client;
    std::vector<HttpResponse> answers;

    HttpCompletion record()
    {
        return [this](HttpResponse response) { answers.push_back(std::move(response)); };
    }
};

TEST_F(ScriptedHttpClientTest, AnswersOnTheNextTurnFromRoutesFallbackOrNothing)
{
    client.respond("https://svc.example/api/ping", answer(204, ""));
    client.send(get("https://svc.example/api/ping"), record());
    client.send(get("https://svc.example/other"), record());
    client.send(get("http://svc.example/api/ping"), record());
    EXPECT_TRUE(answers.empty());
    t.loop.runPending();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].status, 204);
    EXPECT_TRUE(answers[0].ok());
    EXPECT_EQ(answers[0].finalUrl, "https://svc.example/api/ping");
    EXPECT_EQ(answers[1].error, HttpError::connectionFailed);
    EXPECT_EQ(answers[2].error, HttpError::insecureURL);
    EXPECT_EQ(client.requests().size(), 3u);

    client.setFallback([](const HttpRequest& request) { return answer(200, request.method + " " + request.body); });
    HttpRequest post = get("https://svc.example/api/issue");
    post.method = "POST";
    post.body = "{}";
    client.send(post, record());
    t.loop.runPending();
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[3].body, "POST {}");
}

TEST_F(ScriptedHttpClientTest, HeldRequestsWaitAndCancelOrDestructionEndThemOnce)
{
    client.respond("https://svc.example/a", answer(200, "a"));
    client.setHeld(true);
    HttpTask first = client.send(get("https://svc.example/a"), record());
    client.send(get("https://svc.example/a"), record());
    t.loop.runPending();
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(client.heldCount(), 2u);

    first.cancel();
    EXPECT_EQ(client.deliverAll(), 2u);
    t.loop.runPending();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].error, HttpError::cancelled);
    EXPECT_EQ(answers[1].body, "a");

    {
        ScriptedHttpClient doomed;
        doomed.setHeld(true);
        doomed.send(get("https://svc.example/a"), record());
    }
    t.loop.runPending();
    t.loop.runPending();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2].error, HttpError::cancelled);
}

TEST_F(ScriptedHttpClientTest, DownloadsStreamTheBodyWithProgress)
{
    client.respond("https://hub.example/model.gguf", answer(200, std::string(1000, 'm')));
    client.respond("https://hub.example/missing.gguf", answer(404, "not found"));

    std::string written;
    std::vector<DownloadProgress> progress;
    DownloadOptions options;
    options.write = [&](std::string_view chunk) {
        written.append(chunk);
        return true;
    };
    options.progress = [&](const DownloadProgress& p) { progress.push_back(p); };
    client.download(get("https://hub.example/model.gguf"), options, record());
    client.download(get("https://hub.example/missing.gguf"), options, record());
    options.expectedLength = 999;
    client.download(get("https://hub.example/model.gguf"), options, record());
    t.loop.runPending();
    // The size limit holds for a streamed body as for one kept in memory, and nothing is written.
    HttpRequest limited = get("https://hub.example/model.gguf");
    limited.maxResponseBytes = 999;
    const std::size_t writtenBefore = written.size();
    client.download(limited, options, record());
    client.send(limited, record());
    t.loop.runPending();
    ASSERT_EQ(answers.size(), 5u);
    EXPECT_EQ(answers[3].error, HttpError::responseTooLarge);
    EXPECT_EQ(answers[4].error, HttpError::responseTooLarge);
    EXPECT_TRUE(answers[4].body.empty());
    EXPECT_EQ(written.size(), writtenBefore);

    ASSERT_EQ(answers.size(), 5u);
    EXPECT_TRUE(answers[0].ok());
    EXPECT_EQ(answers[0].bodyBytes, 1000);
    EXPECT_TRUE(answers[0].body.empty());
    EXPECT_EQ(answers[1].status, 404);
    EXPECT_EQ(answers[1].body, "not found");
    EXPECT_EQ(answers[2].error, HttpError::lengthMismatch);
    EXPECT_EQ(written.substr(0, 1000), std::string(1000, 'm'));
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress[3].receivedBytes, 1000);
    EXPECT_EQ(progress[3].expectedBytes, 1000);
}

} // namespace
} // namespace veln
