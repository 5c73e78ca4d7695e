#include "AssistantStandInFixture.h"

#include "assistant/AIRequestPolicy.h"
#include "assistant/MiddlewareNuvraService.h"
#include "foundation/AsyncResult.h"
#include "foundation/LocalizationSupport.h"
#include "support/LogCapture.h"
#include "support/StandInSignIn.h"

#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace corvel;
using namespace corvel::test;
using standin::StandInRequest;
using standin::StandInResponder;

namespace {

// The id is given in upper case with braces, while the request body must carry it as kClientText
// does: lower case, no braces.
const QUuid kClient = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
const QString kClientText = QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff");
const QString kPartialLine =
    QStringLiteral("Assistant stream ended without a done frame; keeping partial answer");

// Builds the request that the tests vary. A note id leads to the note route, a client id alone to
// the live one, and neither to a failure before any network use. The earlier turn and the
// transcript version are filled in although the expected JSON bodies have no key for them, so a
// body that began to carry them would fail the exact comparisons.
NuvraRequest questionAbout(std::optional<QString> noteID, std::optional<QUuid> clientID,
                           const QString& question = QStringLiteral("What did we decide?")) {
    NuvraRequest request;
    request.id = QUuid::createUuid();
    request.kind = NuvraRequestKind::question(question);
    request.context.transcript = QStringLiteral("Ann: We ship on Friday.");
    request.context.transcriptVersion = 3;
    request.serverNoteID = std::move(noteID);
    request.clientID = clientID;
    request.conversationContext.recentTurns = {{QStringLiteral("earlier"), QStringLiteral("answer")}};
    request.responseBudget = NuvraResponseBudget::extended;
    return request;
}

// Adds a ready-made service and a count of token requests to the base fixture. The token callback
// reads accessToken_ when it is called, so it picks up a token that was replaced halfway through a
// test.
class MiddlewareNuvraServiceTest : public AssistantStandInFixture {
protected:
    // The token callback captures this, so a service or stream made here must not outlive the
    // fixture. The tier callback ignores the response budget and returns the fixed tier, which
    // keeps the request's extended budget from changing the body.
    MiddlewareNuvraService service(APIQualityTier tier = APIQualityTier::balanced) {
        return MiddlewareNuvraService(
            client_,
            [this]() -> QCoro::Task<QString> {
                ++tokenRequests;
                // Copied first: g++ 12 moves from a member named in co_return.
                const QString token = accessToken_;
                co_return token;
            },
            [tier](NuvraResponseBudget) -> QCoro::Task<APIQualityTier> { co_return tier; }, &defaults_);
    }

    // The service is a temporary that is gone before the stream is drained. The stream must
    // therefore hold on to what it needs by itself, and each test that uses ask() relies on that.
    StreamOutcome ask(const NuvraRequest& request) {
        const std::unique_ptr<NuvraEventStream> stream = service().stream(request);
        return runSync(drain(*stream));
    }

    QString text(const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    }

    int tokenRequests = 0;
};

std::vector<NuvraStreamEvent> opening() {
    return {NuvraStreamEvent::queued(), NuvraStreamEvent::connecting()};
}

} // namespace

TEST_F(MiddlewareNuvraServiceTest, ALiveQuestionSendsTheFiveKeysAndKeepsAPartialAnswer) {
    service_->data().recordingStatuses.insert(kClientText, QJsonObject());
    // The line starting with a colon is an SSE comment and yields no event. The small chunk size
    // splits frames across writes, so the reader has to put them together. No done frame follows:
    // the completed text is the deltas joined, "We ship" and " on Friday.", and the log says so
    // once.
    answerWith(": hello\n\n" + deltaFrame(QStringLiteral("We ship")) +
                   deltaFrame(QStringLiteral(" on Friday.")),
               3, 2);
    UserDefaults& defaults = defaults_;
    // The preference asks for thorough, the plan allows up to balanced, and the request's extended
    // budget would give thorough by MiddlewareNuvraService::defaultTier(). A tier of balanced in
    // the body thus shows that the policy's cap was applied.
    defaults.setString(QStringLiteral("preferredAIQualityTier"), QStringLiteral("thorough"));
    const AIRequestPolicy policy(&defaults, []() -> QCoro::Task<std::optional<APIEntitlement>> {
        APIEntitlement entitlement;
        entitlement.limits.maxQualityTier = QStringLiteral("balanced");
        co_return entitlement;
    });
    // Built by hand because service() gives a fixed tier. The tier callback holds policy by
    // reference, so policy has to stay alive until the stream has been drained.
    const MiddlewareNuvraService nuvra(
        client_,
        [this]() -> QCoro::Task<QString> {
            const QString token = accessToken_;
            co_return token;
        },
        [&policy](NuvraResponseBudget) { return policy.resolvedTier(); }, &defaults_);

    LogCapture log;
    const std::unique_ptr<NuvraEventStream> stream = nuvra.stream(questionAbout(std::nullopt, kClient));
    const StreamOutcome outcome = runSync(drain(*stream));

    std::vector<NuvraStreamEvent> expected = opening();
    expected.push_back(NuvraStreamEvent::delta(QStringLiteral("We ship")));
    expected.push_back(NuvraStreamEvent::delta(QStringLiteral(" on Friday.")));
    expected.push_back(NuvraStreamEvent::completed(QStringLiteral("We ship on Friday.")));
    EXPECT_EQ(outcome.events, expected);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(log.messages(QStringLiteral("Network")), QStringList{kPartialLine});

    const QList<StandInRequest> sent = assistantRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/v1/notes/preassistant"));
    EXPECT_EQ(sent.first().bearerToken().value_or(QString()), accessToken_) << accessToken_.toStdString();
    // Whole objects are compared, so an additional key fails as surely as a missing one.
    EXPECT_EQ(sent.first().jsonObject(),
              (QJsonObject{{QStringLiteral("client_id"), kClientText},
                           {QStringLiteral("question"), QStringLiteral("What did we decide?")},
                           {QStringLiteral("kind"), QStringLiteral("question")},
                           {QStringLiteral("context"), QStringLiteral("Ann: We ship on Friday.")},
                           {QStringLiteral("tier"), QStringLiteral("balanced")}}));
}

TEST_F(MiddlewareNuvraServiceTest, ANoteRequestSendsFourKeysAndDoneWinsOverTheDeltas) {
    // The deltas add up to "draft text", but completed carries the text of the done frame. The
    // empty delta in the middle is still passed on as an event of its own.
    answerWith(deltaFrame(QStringLiteral("draft")) + deltaFrame(QString()) +
               deltaFrame(QStringLiteral(" text")) + doneFrame(QStringLiteral("The final answer.")));
    // Both ids are given and the note id wins: the path is the note's and the body has no
    // client_id. The slash in the id must be sent as %2F, or it would split the id into two path
    // segments.
    NuvraRequest request = questionAbout(QStringLiteral("note/1"), kClient);
    request.kind = NuvraRequestKind::reusablePrompt(QStringLiteral("Recap"), QStringLiteral("Summarise it."));
    LogCapture log;
    const StreamOutcome outcome = ask(request);

    std::vector<NuvraStreamEvent> expected = opening();
    expected.push_back(NuvraStreamEvent::delta(QStringLiteral("draft")));
    expected.push_back(NuvraStreamEvent::delta(QString()));
    expected.push_back(NuvraStreamEvent::delta(QStringLiteral(" text")));
    expected.push_back(NuvraStreamEvent::completed(QStringLiteral("The final answer.")));
    EXPECT_EQ(outcome.events, expected);
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());
    const QList<StandInRequest> sent = assistantRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/v1/notes/note%2F1/assistant"));
    EXPECT_EQ(sent.first().jsonObject(),
              (QJsonObject{{QStringLiteral("question"), QStringLiteral("Summarise it.")},
                           {QStringLiteral("kind"), QStringLiteral("reusable_prompt")},
                           {QStringLiteral("context"), QStringLiteral("Ann: We ship on Friday.")},
                           {QStringLiteral("tier"), QStringLiteral("balanced")}}));

    // An empty final answer is the answer; a lone space is a partial answer.
    answerWith(deltaFrame(QStringLiteral("words")) + doneFrame(QString()));
    EXPECT_EQ(ask(request).events.back(), NuvraStreamEvent::completed(QString()));
    answerWith(deltaFrame(QStringLiteral(" ")));
    EXPECT_EQ(ask(request).events.back(), NuvraStreamEvent::completed(QStringLiteral(" ")));
}

TEST_F(MiddlewareNuvraServiceTest, FailuresEndWithTheMappedErrorAndOneLogLine) {
    using Route = std::function<void(MiddlewareNuvraServiceTest&)>;
    // Makes a route that answers with the JSON error envelope. Only status 429 is marked
    // retryable, which the expected log lines repeat. The captures are copies because the route
    // runs later, after this lambda has returned.
    const auto refusing = [](int status, const char* code, QJsonObject extra = {}) -> Route {
        return [=](MiddlewareNuvraServiceTest& test) {
            test.routeAssistant(
                [=](const StandInRequest&, const QRegularExpressionMatch&, StandInResponder responder) {
                    responder.respondError(status, QString::fromLatin1(code), QStringLiteral("refused"),
                                           status == 429, extra);
                });
        };
    };
    // By default the body goes out in pieces of 5 with a short pause. The oversized body has more
    // than 1100 * 1024 = 1126400 bytes, over 225000 such pieces, so it uses large chunks, and a
    // chunk size above 100 also drops the pause.
    const auto streaming = [](QByteArray body, int chunk = 5) -> Route {
        return [=](MiddlewareNuvraServiceTest& test) { test.answerWith(body, chunk, chunk > 100 ? 0 : 2); };
    };
    // Sends the headers and one delta, then closes without finishing the chunked body. The 30 ms
    // wait gives the client time to receive the delta, so the failure comes in the middle of an
    // answer and not instead of one.
    const Route dropped = [](MiddlewareNuvraServiceTest& test) {
        test.routeAssistant(
            [](const StandInRequest&, const QRegularExpressionMatch&, StandInResponder responder) {
                responder.startChunked(200, {}, "text/event-stream");
                responder.writeChunk(deltaFrame(QStringLiteral("half")));
                QTimer::singleShot(30, [responder]() mutable { responder.close(); });
            });
    };
    const Route plain500 = [](MiddlewareNuvraServiceTest& test) {
        test.routeAssistant(
            [](const StandInRequest&, const QRegularExpressionMatch&, StandInResponder responder) {
                responder.respond(500, "upstream broke", {}, "text/plain");
            });
    };

    const NuvraStreamEvent half = NuvraStreamEvent::delta(QStringLiteral("half"));
    // One failure per row: who asks, how the server reacts, which events still arrive, which error
    // ends the stream and what is logged. A null route means that the server's own seeded routes
    // answer. The 429 row keeps the fraction in its error, 12.5, while its log line shows
    // retry_after=12.
    const struct Row {
        const char* name;
        Route route;
        // Without a value the request takes the live route and is logged as live=true. An empty
        // string still counts as a note id and is refused as malformed, with live=false.
        std::optional<QString> noteID;
        std::optional<QUuid> clientID;
        std::vector<NuvraStreamEvent> events;
        NuvraServiceError error;
        // The exact line, or its beginning when it ends with "*".
        QString logLine;
    } rows[] = {
        {"401", refusing(401, "unauthorized"), QStringLiteral("n1"), std::nullopt, opening(),
         NuvraServiceError::authenticationFailed(),
         QStringLiteral("nuvra.failed live=false code=unauthorized retryable=false server_message=refused")},
        {"404 note", refusing(404, "not_found"), QStringLiteral("n1"), kClient, opening(),
         NuvraServiceError::localProvider(text("nuvra_note_not_on_server")),
         QStringLiteral("nuvra.failed live=false code=not_found retryable=false server_message=refused")},
        {"404 live", nullptr, std::nullopt, kClient, opening(),
         NuvraServiceError::localProvider(text("nuvra_live_transcript_not_ready")),
         QStringLiteral(
             "nuvra.failed live=true code=not_found retryable=false server_message=No live transcript for "
             "this recording")},
        {"429", refusing(429, "rate_limited", {{QStringLiteral("retry_after"), 12.5}}), QStringLiteral("n1"),
         std::nullopt, opening(), NuvraServiceError::rateLimited(12.5),
         QStringLiteral("nuvra.failed live=false code=rate_limited retryable=true retry_after=12 "
                        "server_message=refused")},
        {"quota", refusing(402, "quota_exceeded"), QStringLiteral("n1"), std::nullopt, opening(),
         NuvraServiceError::quotaExhausted(),
         QStringLiteral(
             "nuvra.failed live=false code=quota_exceeded retryable=false server_message=refused")},
        {"forbidden", refusing(403, "forbidden"), QStringLiteral("n1"), std::nullopt, opening(),
         NuvraServiceError::invalidResponse(),
         QStringLiteral("nuvra.failed live=false code=forbidden retryable=false server_message=refused")},
        {"500 without envelope", plain500, QStringLiteral("n1"), std::nullopt, opening(),
         NuvraServiceError::invalidResponse(),
         QStringLiteral("nuvra.failed live=false code=malformed_response detail=*")},
        {"dropped mid-answer",
         dropped,
         QStringLiteral("n1"),
         std::nullopt,
         {opening()[0], opening()[1], half},
         NuvraServiceError::localProvider(text("error_network_offline")),
         QStringLiteral("nuvra.failed live=false code=transport detail=*")},
        {"error frame after deltas",
         streaming(deltaFrame(QStringLiteral("half")) +
                   sseFrame("error",
                            QJsonObject{{QStringLiteral("error"),
                                         QJsonObject{{QStringLiteral("code"), QStringLiteral("rate_limited")},
                                                     {QStringLiteral("message"), QStringLiteral("later")},
                                                     {QStringLiteral("retryable"), true},
                                                     {QStringLiteral("retry_after"), 3}}}})),
         QStringLiteral("n1"),
         std::nullopt,
         {opening()[0], opening()[1], half},
         NuvraServiceError::rateLimited(3),
         QString()},
        {"no text", streaming(": keep-alive\n\n" + sseFrame("mystery", {}) + "event: delta\ndata: {oops\n\n"),
         std::nullopt, kClient, opening(), NuvraServiceError::invalidResponse(),
         QStringLiteral("nuvra.empty_stream live=true kind=question")},
        {"oversized event",
         streaming(deltaFrame(QStringLiteral("half")) + deltaFrame(QString(1100 * 1024, QLatin1Char('x'))),
                   65536),
         QStringLiteral("n1"),
         std::nullopt,
         {opening()[0], opening()[1], half},
         NuvraServiceError::invalidResponse(),
         QStringLiteral("nuvra.failed live=false code=malformed_response detail=*")},
        {"empty note id", streaming(doneFrame(QStringLiteral("never"))), QString(), kClient, opening(),
         NuvraServiceError::invalidResponse(),
         QStringLiteral("nuvra.failed live=false code=malformed_response detail=*")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.route) {
            row.route(*this);
        } else {
            // The new server replaces the one whose route was overridden. The client and the token
            // have to be renewed with it, in this order, since both were made for the server that
            // has just been destroyed.
            service_ = std::make_unique<standin::StandInService>(); // the seeded routes
            ASSERT_TRUE(service_->listen());
            client_ = std::make_shared<LiveCorvelAPIClient>(
                APIConfiguration(service_->baseURL(), service_->origin()), network_.get());
            accessToken_ = signInDemoAccount(*service_).accessToken;
        }
        LogCapture log;
        const StreamOutcome outcome = ask(questionAbout(row.noteID, row.clientID));
        EXPECT_EQ(outcome.events, row.events);
        EXPECT_EQ(outcome.serviceError(), row.error);
        const QStringList lines = log.messages(QStringLiteral("Network"));
        const QStringList nuvraLines = lines.filter(QStringLiteral("nuvra."));
        // An empty logLine asks for silence: an error frame that the server sends inside the
        // stream ends it with a mapped error but writes no nuvra line.
        if (row.logLine.isEmpty()) {
            EXPECT_TRUE(nuvraLines.isEmpty()) << nuvraLines.join(QLatin1Char('\n')).toStdString();
        } else if (row.logLine.endsWith(QLatin1Char('*'))) {
            ASSERT_EQ(nuvraLines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(nuvraLines.first().startsWith(row.logLine.chopped(1)))
                << nuvraLines.first().toStdString();
        } else {
            EXPECT_EQ(nuvraLines, QStringList{row.logLine});
        }
        // The dropped, error frame and oversized rows all deliver the delta "half" before they
        // fail; none of them may keep it as a partial answer.
        EXPECT_FALSE(lines.contains(kPartialLine));
    }
    // The empty note id was refused before anything was sent.
    EXPECT_TRUE(assistantRequests().isEmpty() ||
                !assistantRequests().last().path.endsWith(QStringLiteral("notes//assistant")));
}

TEST_F(MiddlewareNuvraServiceTest, WithoutANoteOrClientTheTokenIsNeverAsked) {
    // Both values fail at the same point, after queued and before connecting. The flag only picks
    // the message: true gives nuvra_meeting_not_finalized, false gives nuvra_note_not_on_server.
    for (const bool awaits : {true, false}) {
        NuvraRequest request = questionAbout(std::nullopt, std::nullopt);
        request.awaitsServerNote = awaits;
        LogCapture log;
        const StreamOutcome outcome = ask(request);
        EXPECT_EQ(outcome.events, std::vector<NuvraStreamEvent>{NuvraStreamEvent::queued()});
        EXPECT_EQ(outcome.serviceError(),
                  NuvraServiceError::localProvider(
                      text(awaits ? "nuvra_meeting_not_finalized" : "nuvra_note_not_on_server")));
        EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());
    }
    EXPECT_EQ(tokenRequests, 0);
    EXPECT_TRUE(assistantRequests().isEmpty());
}

TEST_F(MiddlewareNuvraServiceTest, AFailingTokenProviderEndsTheStreamBeforeConnecting) {
    // Runs one live question with the given token provider and returns the outcome with the log
    // lines. The check inside applies to all three cases: queued arrives and connecting does not,
    // whatever the provider throws.
    const auto withProvider = [this](MiddlewareNuvraService::TokenProvider provider) {
        LogCapture log;
        const MiddlewareNuvraService nuvra(client_, std::move(provider), &defaults_);
        const std::unique_ptr<NuvraEventStream> stream = nuvra.stream(questionAbout(std::nullopt, kClient));
        const StreamOutcome outcome = runSync(drain(*stream));
        EXPECT_EQ(outcome.events, std::vector<NuvraStreamEvent>{NuvraStreamEvent::queued()});
        return std::pair(outcome, log.messages(QStringLiteral("Network")));
    };
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of being kept in the task until it is
    // awaited.
    const auto [signedOut, signedOutLog] = withProvider([]() -> QCoro::Task<QString> {
        throw APIError::notAuthenticated();
        co_return QString();
    });
    // An API error from the provider is mapped and logged. It gives invalidResponse() here, unlike
    // a 401 from the server, which gives authenticationFailed().
    EXPECT_EQ(signedOut.serviceError(), NuvraServiceError::invalidResponse());
    EXPECT_EQ(signedOutLog, QStringList{QStringLiteral("nuvra.failed live=true code=not_authenticated")});

    // An exception that is not an API error must come out of the stream unchanged, neither mapped
    // nor logged. Its type and text can only be examined by rethrowing it.
    const auto [broken, brokenLog] = withProvider([]() -> QCoro::Task<QString> {
        throw std::runtime_error("keyring locked");
        co_return QString();
    });
    try {
        std::rethrow_exception(broken.error);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "keyring locked");
    } catch (...) {
        ADD_FAILURE() << "the provider's own error should end the stream";
    }
    EXPECT_TRUE(brokenLog.isEmpty());

    // Cancellation is not a failure: the stream ends after queued with no error and no log line.
    const auto [cancelled, cancelledLog] = withProvider([]() -> QCoro::Task<QString> {
        throw CancellationError();
        co_return QString();
    });
    EXPECT_FALSE(cancelled.error);
    EXPECT_TRUE(cancelledLog.isEmpty());
    EXPECT_TRUE(assistantRequests().isEmpty());
}

TEST_F(MiddlewareNuvraServiceTest, CancellingMidAnswerStopsEverythingAndClosesTheConnection) {
    // The smallest chunk size with a pause between writes keeps the answer running long after the
    // first delta, so the cancel below lands before the done frame.
    answerWith(deltaFrame(QStringLiteral("one")) + deltaFrame(QStringLiteral("two")) +
                   deltaFrame(QStringLiteral("three")) + doneFrame(QStringLiteral("one two three")),
               1, 1);
    LogCapture log;
    const std::unique_ptr<NuvraEventStream> stream =
        service().stream(questionAbout(QStringLiteral("n1"), std::nullopt));
    std::vector<NuvraStreamEvent> seen;
    // The lambda takes the stream and the list as parameters and captures nothing: the lambda
    // object is a temporary, and its captures would be gone when the coroutine resumed. Both
    // references point to locals that outlive the task. It returns at the first delta, which
    // leaves the stream open and half read.
    const auto firstDelta =
        startTask([](const NuvraEventStream& s, std::vector<NuvraStreamEvent>& out) -> QCoro::Task<void> {
            while (std::optional<NuvraStreamEvent> event = co_await s.next()) {
                out.push_back(*event);
                if (event->kind() == NuvraStreamEvent::Kind::delta) {
                    co_return;
                }
            }
        }(*stream, seen));
    ASSERT_TRUE(spinUntil([&] { return firstDelta->done(); }));
    stream->cancel();
    // After cancel() the stream has nothing more to give, not even a delta that arrived but was
    // not read yet.
    EXPECT_EQ(runSync(drain(*stream)).events, std::vector<NuvraStreamEvent>{});
    ASSERT_TRUE(spinUntil([&] { return service_->abandonedStreams() == 1; }));
    EXPECT_EQ(service_->completedStreams(), 0);
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());
    EXPECT_EQ(seen.back(), NuvraStreamEvent::delta(QStringLiteral("one")));
}

TEST_F(MiddlewareNuvraServiceTest, ARequestGivenUpWhileTheTokenIsAwaitedIsNeverSent) {
    // The callback holds a copy of token, yet setValue() on this one must wake it, so the test
    // relies on copies sharing one result.
    AsyncResult<QString> token;
    const MiddlewareNuvraService nuvra(
        client_, [token]() -> QCoro::Task<QString> { co_return co_await token; }, &defaults_);
    std::unique_ptr<NuvraEventStream> stream =
        nuvra.stream(questionAbout(QStringLiteral("n1"), std::nullopt));
    LogCapture log;
    // The stream is destroyed while its token is still outstanding, and the token is supplied only
    // afterwards. In the other order the request could already be on its way.
    stream.reset();
    token.setValue(accessToken_);
    // A later request on the same client shows the earlier one would have been sent by now.
    answerWith(doneFrame(QStringLiteral("ok")));
    EXPECT_EQ(ask(questionAbout(QStringLiteral("n2"), std::nullopt)).events.back(),
              NuvraStreamEvent::completed(QStringLiteral("ok")));
    const QList<StandInRequest> sent = assistantRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().path, QStringLiteral("/v1/notes/n2/assistant"));
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());
}

TEST_F(MiddlewareNuvraServiceTest, DroppingTheStreamMidAnswerLeavesNothingBehind) {
    answerWith(deltaFrame(QStringLiteral("one")) + deltaFrame(QStringLiteral("two")) +
                   doneFrame(QStringLiteral("x")),
               1, 1);
    service_->data().recordingStatuses.insert(kClientText, QJsonObject());
    LogCapture log;
    {
        // The block ends the stream by destroying it, without cancel(). Waiting for the request
        // first makes sure that the server has an answer to abandon.
        const std::unique_ptr<NuvraEventStream> stream =
            service().stream(questionAbout(std::nullopt, kClient));
        ASSERT_TRUE(spinUntil([&] { return !assistantRequests().isEmpty(); }));
        const auto started = startTask(stream->next());
        ASSERT_TRUE(spinUntil([&] { return started->done(); }));
    }
    ASSERT_TRUE(spinUntil([&] { return service_->abandonedStreams() == 1; }));
    // Let anything left over run: it must touch nothing that is gone.
    QTimer::singleShot(50, [] {});
    // The condition is never true, so this keeps the event loop running up to its limit, past the
    // 50 ms timer; the result is of no interest.
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).filter(QStringLiteral("nuvra.")).isEmpty());
}

// The result is the lower of the preference and the plan's limit. Names are matched exactly:
// "Thorough" with a capital is no known preference and falls back to balanced. An unknown limit
// such as "premium", a missing limit or a missing entitlement sets no cap.
TEST(AIRequestPolicyTest, ThePlanCapsThePreferredTier) {
    const auto entitlementWith = [](std::optional<QString> maximum) {
        APIEntitlement entitlement;
        entitlement.limits.maxQualityTier = std::move(maximum);
        return std::optional<APIEntitlement>(entitlement);
    };
    const struct {
        std::optional<QString> preference;
        std::optional<APIEntitlement> entitlement;
        APIQualityTier tier;
    } cases[] = {
        {QStringLiteral("thorough"), entitlementWith(QStringLiteral("balanced")), APIQualityTier::balanced},
        {QStringLiteral("thorough"), std::nullopt, APIQualityTier::thorough},
        {std::nullopt, entitlementWith(QStringLiteral("faster")), APIQualityTier::faster},
        {QStringLiteral("faster"), entitlementWith(QStringLiteral("balanced")), APIQualityTier::faster},
        {QStringLiteral("Thorough"), entitlementWith(QStringLiteral("thorough")), APIQualityTier::balanced},
        {QStringLiteral("thorough"), entitlementWith(QStringLiteral("premium")), APIQualityTier::thorough},
        {QStringLiteral("thorough"), entitlementWith(std::nullopt), APIQualityTier::thorough},
        {QStringLiteral("balanced"), entitlementWith(QStringLiteral("faster")), APIQualityTier::faster},
    };
    for (const auto& c : cases) {
        // Each case gets a new store, so a missing preference is really missing and not left over
        // from the case before.
        UserDefaults defaults;
        if (c.preference) {
            defaults.setString(QStringLiteral("preferredAIQualityTier"), *c.preference);
        }
        const std::optional<APIEntitlement> entitlement = c.entitlement;
        const AIRequestPolicy policy(
            &defaults,
            [entitlement]() -> QCoro::Task<std::optional<APIEntitlement>> { co_return entitlement; });
        EXPECT_EQ(runSync(policy.resolvedTier()), c.tier)
            << c.preference.value_or(QStringLiteral("-")).toStdString();
    }
    const auto budgetTier = [](NuvraResponseBudget budget) {
        return MiddlewareNuvraService::defaultTier(budget);
    };
    EXPECT_EQ(budgetTier(NuvraResponseBudget::brief), APIQualityTier::faster);
    EXPECT_EQ(budgetTier(NuvraResponseBudget::concise), APIQualityTier::faster);
    EXPECT_EQ(budgetTier(NuvraResponseBudget::standard), APIQualityTier::balanced);
    EXPECT_EQ(budgetTier(NuvraResponseBudget::extended), APIQualityTier::thorough);
}
