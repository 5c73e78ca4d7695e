#include "AssistantStandInFixture.h"

#include "api/APIError.h"
#include "assistant/SummaryService.h"
#include "support/LogCapture.h"

using namespace corvel;
using namespace corvel::test;

namespace {

// Has to follow the service's wording exactly. The check that this line is absent would still pass
// with an outdated text, so the check that it is present is what ties the two together.
const QString kPartialLine =
    QStringLiteral("Assistant stream ended without a done frame; keeping partial answer");

class SummaryServiceCollectTest : public AssistantStandInFixture {
protected:
    // Builds a new service for each call, so tests share just the client, the token and the
    // counter. The tier callback answers balanced on purpose: collect passes faster, and seeing
    // that in the request shows that the argument wins over the callback.
    SummaryService summaries() {
        return SummaryService{client_,
                              [this]() -> QCoro::Task<QString> {
                                  ++tokenRequests;
                                  const QString token = accessToken_;
                                  co_return token;
                              },
                              []() -> QCoro::Task<APIQualityTier> { co_return APIQualityTier::balanced; }};
    }

    QCoro::Task<QString> collect(APIAssistantRun::Kind kind = APIAssistantRun::Kind::question,
                                 CancellationToken cancellation = {}) {
        return summaries().collect(QStringLiteral("note-standup"), QStringLiteral("When do we ship?"),
                                   QStringLiteral("Ann: Friday."), kind, APIQualityTier::faster,
                                   cancellation);
    }

    // Returns the APIError a task ends with, or nullopt if it succeeds. Other exception types pass
    // through and fail the calling test, so a cancellation is not mistaken for an API failure.
    std::optional<APIError> failureOf(QCoro::Task<QString> task) {
        try {
            runSync(std::move(task));
        } catch (const APIError& error) {
            return error;
        }
        return std::nullopt;
    }

    // GoogleTest builds a new fixture for each test, so the count starts at 0 and adds up over the
    // collects within one test.
    int tokenRequests = 0;
};

} // namespace

TEST_F(SummaryServiceCollectTest, ASeededNoteAnswersWithTheDoneEventsAnswer) {
    LogCapture log;
    EXPECT_EQ(runSync(collect()), service_->data().assistantAnswer);
    const QList<standin::StandInRequest> sent = assistantRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/v1/notes/note-standup/assistant"));
    // Compares the whole body, so an extra field fails as surely as a missing one.
    EXPECT_EQ(sent.first().jsonObject(),
              (QJsonObject{{QStringLiteral("question"), QStringLiteral("When do we ship?")},
                           {QStringLiteral("kind"), QStringLiteral("question")},
                           {QStringLiteral("context"), QStringLiteral("Ann: Friday.")},
                           {QStringLiteral("tier"), QStringLiteral("faster")}}));
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());

    runSync(collect(APIAssistantRun::Kind::reusablePrompt));
    EXPECT_EQ(assistantRequests().last().jsonObject().value(QStringLiteral("kind")).toString(),
              QStringLiteral("reusable_prompt"));
    // Two collects ran, and each asked for its own token.
    EXPECT_EQ(tokenRequests, 2);
}

TEST_F(SummaryServiceCollectTest, DoneWinsAndAPartialAnswerIsKeptWithItsLogLine) {
    // The done frame's text replaces the pieces streamed before it; "draft text" must not show up
    // in the answer.
    answerWith(deltaFrame(QStringLiteral("draft ")) + deltaFrame(QStringLiteral("text")) +
               doneFrame(QStringLiteral("Final.")));
    EXPECT_EQ(runSync(collect()), QStringLiteral("Final."));

    // Without a done frame the pieces are joined in order, and the log records that the answer may
    // be incomplete.
    answerWith(deltaFrame(QStringLiteral("draft ")) + deltaFrame(QStringLiteral("text")));
    LogCapture log;
    EXPECT_EQ(runSync(collect()), QStringLiteral("draft text"));
    EXPECT_EQ(log.messages(QStringLiteral("Network")), QStringList{kPartialLine});
}

TEST_F(SummaryServiceCollectTest, NothingOrAFailedEventIsAnError) {
    // A stream with no frames and one with nothing but empty pieces count as the same failure,
    // since both leave no text to keep.
    for (const QByteArray& body : {QByteArray(), QByteArray(deltaFrame(QString()) + deltaFrame(QString()))}) {
        answerWith(body);
        const std::optional<APIError> nothing = failureOf(collect());
        ASSERT_TRUE(nothing);
        EXPECT_EQ(*nothing, APIError::malformedResponse(QStringLiteral("The assistant returned nothing.")));
    }

    // An error frame outranks text already received: "half" is not returned, and the
    // partial-answer line is not logged.
    answerWith(
        deltaFrame(QStringLiteral("half")) +
        sseFrame("error", QJsonObject{{QStringLiteral("error"),
                                       QJsonObject{{QStringLiteral("code"), QStringLiteral("quota_exceeded")},
                                                   {QStringLiteral("message"), QStringLiteral("spent")},
                                                   {QStringLiteral("retryable"), false}}}}));
    LogCapture log;
    const std::optional<APIError> failed = failureOf(collect());
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), APIErrorCode::quotaExceeded);
    EXPECT_FALSE(log.contains(kPartialLine));

    // A refusal of the request itself arrives unchanged.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/notes/.*"),
        standin::StandInFault::error(404, QStringLiteral("not_found"), QStringLiteral("gone")));
    EXPECT_TRUE(failureOf(collect()));
}

TEST_F(SummaryServiceCollectTest, ACancelledCollectEndsWithCancellationAndNoPartialAnswer) {
    answerWith(deltaFrame(QStringLiteral("one")) + deltaFrame(QStringLiteral("two")) +
                   deltaFrame(QStringLiteral("three")),
               1, 1);
    LogCapture log;
    CancellationSource source;
    // Starts the task without waiting for it, so the test can cancel while the reply is still
    // streaming.
    const auto outcome = startTask(collect(APIAssistantRun::Kind::question, source.token()));
    // Waits until the server has the request; cancelling earlier would exercise the unsent case
    // tested at the end.
    ASSERT_TRUE(spinUntil([&] { return service_->requests().size() == 1; }));
    // The condition is never true, so this just keeps the event loop turning until the wait runs
    // out, giving the stream time to get under way.
    spinUntil([] { return false; }, 30);
    source.cancel();
    ASSERT_TRUE(spinUntil([&] { return outcome->done(); }));
    EXPECT_TRUE(outcome->errorAs<CancellationError>());
    // The server must see the connection dropped, which shows that cancelling ends the transfer
    // and not just the waiting task.
    EXPECT_TRUE(spinUntil([&] { return service_->abandonedStreams() == 1; }));
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());

    // Cancelled before the token: nothing is sent.
    CancellationSource early;
    early.cancel();
    EXPECT_THROW(runSync(collect(APIAssistantRun::Kind::question, early.token())), CancellationError);
    // Still 1, from the first collect.
    EXPECT_EQ(service_->requests().size(), 1);
}
