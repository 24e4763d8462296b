#include "base/Completion.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace veln {
namespace {

TEST(CompletionTest, AnswerArrivesOnALaterTurnOfMain)
{
    test::TestLoop t;
    std::vector<int> heard;
    Completion<int> reply([&](Result<int, CallError> outcome) { heard.push_back(outcome.valueOr(-1)); });
    reply.complete(5);
    EXPECT_TRUE(reply.isAnswered());
    EXPECT_TRUE(heard.empty()) << "the handler must not run inside complete()";
    t.loop.runPending();
    EXPECT_EQ(heard, std::vector<int>{5});
}

TEST(CompletionTest, OutcomesWhenNotSimplyCompleted)
{
    struct Case {
        const char* name;
        bool complete;        // answer with a value
        bool fail;            // answer with "cancelled"
        bool cancelToken;     // cancel the token before main hears the answer
        std::optional<CallError> expected; // nothing: the value
    };
    const std::vector<Case> cases = {
        {"completed", true, false, false, std::nullopt},
        {"dropped unanswered", false, false, false, CallError::withdrawn},
        {"failed by the job", false, true, false, CallError::cancelled},
        {"cancelled after the job answered", true, false, true, CallError::cancelled},
        {"cancelled and then dropped", false, false, true, CallError::cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestLoop t;
        CancellationToken token;
        int calls = 0;
        std::optional<Result<std::unique_ptr<int>, CallError>> heard;
        {
            Completion<std::unique_ptr<int>> reply(
                [&](Result<std::unique_ptr<int>, CallError> outcome) {
                    ++calls;
                    heard.emplace(std::move(outcome));
                },
                token);
            Completion<std::unique_ptr<int>> copy = reply; // a second holder, as a queued job would be
            if (c.complete)
                copy.complete(std::make_unique<int>(9));
            if (c.fail)
                copy.fail(CallError::cancelled);
        }
        if (c.cancelToken)
            token.cancel();
        t.loop.runPending();
        ASSERT_EQ(calls, 1);
        if (c.expected) {
            ASSERT_FALSE(heard->ok());
            EXPECT_EQ(heard->error(), *c.expected);
        } else {
            ASSERT_TRUE(heard->ok());
            EXPECT_EQ(*heard->value(), 9);
        }
    }
}

// A reply made on one test's loop and answered after that loop is gone (and another one is
// installed) reaches neither: it is dropped, the handler never runs, and nothing freed is touched.
TEST(CompletionTest, ReplyAfterItsLoopIsGoneIsDroppedNotSentToTheNextLoop)
{
    bool heard = false;
    std::optional<Completion<int>> reply;
    {
        test::TestLoop first;
        reply.emplace([&heard](Result<int, CallError>) { heard = true; });
    }
    test::TestLoop second;
    reply->complete(1);
    reply.reset();
    second.loop.runPending();
    EXPECT_FALSE(heard);
}

TEST(CompletionTest, MoveOnlyValuesTravelWithoutABox)
{
    test::TestLoop t;
    int heard = 0;
    Completion<std::unique_ptr<int>> reply([&](Result<std::unique_ptr<int>, CallError> outcome) {
        heard = outcome.ok() ? *outcome.value() : -1;
    });
    reply.complete(std::make_unique<int>(9));
    t.loop.runPending();
    EXPECT_EQ(heard, 9);
}

TEST(CompletionTest, VoidCallsCompleteWithoutAValue)
{
    test::TestLoop t;
    std::optional<bool> ok;
    Completion<void> reply([&](Result<void, CallError> outcome) { ok = outcome.ok(); });
    reply.complete();
    t.loop.runPending();
    EXPECT_EQ(ok, std::optional<bool>(true));
}

#ifndef NDEBUG
TEST(CompletionDeathTest, AnsweringTwiceIsCaughtInDebugBuilds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            test::TestLoop t;
            Completion<int> reply([](Result<int, CallError>) {});
            reply.complete(1);
            reply.complete(2);
        },
        "answered twice");
}
#endif

} // namespace
} // namespace veln
