#include "APIStandInFixture.h"

#include "api/APIEncodingError.h"
#include "foundation/CancellationToken.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <QThread>
#include <QTimer>

#include <cmath>

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;

namespace {

class APIPipelineTest : public APIStandInFixture {};

// Remembers the thread its decoding ran on.
struct DecodingThreadProbe {
    static constexpr const char* kTypeName = "DecodingThreadProbe";
    QThread* thread = nullptr;
    qsizetype items = 0;
    static DecodingThreadProbe fromJson(const QJsonValue& json) {
        if (!json.isArray()) {
            throw APIDecodingError(QStringLiteral("not an array"));
        }
        return {QThread::currentThread(), json.toArray().size()};
    }
};

QByteArray arrayOfSize(qsizetype bytes) {
    QByteArray json = "[0";
    while (json.size() < bytes) {
        json += ",0";
    }
    return json + ']';
}

} // namespace

TEST_F(APIPipelineTest, RequestsCarryTheirHeadersAndBodiesExactly) {
    run(client().createSummary(QStringLiteral("note-standup"), std::nullopt, token()));
    const standin::StandInRequest withBody = onlyRequest();
    EXPECT_EQ(withBody.method, "POST");
    EXPECT_EQ(withBody.path, QStringLiteral("/v1/notes/note-standup/summary"));
    EXPECT_EQ(withBody.header("Accept"), "application/json");
    EXPECT_EQ(withBody.header("Content-Type"), "application/json");
    EXPECT_EQ(withBody.header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(withBody.body, "{}");

    service().clearRequests();
    run(client().entitlement(token()));
    const standin::StandInRequest withoutBody = onlyRequest();
    EXPECT_FALSE(withoutBody.hasHeader("Content-Type"));
    EXPECT_TRUE(withoutBody.body.isEmpty());

    service().clearRequests();
    run(client().requestPasswordReset(QStringLiteral("demo@corvel.test"), QStringLiteral("en")));
    EXPECT_FALSE(onlyRequest().hasHeader("Authorization"));
}

TEST_F(APIPipelineTest, OnlyTwoHundredsPass) {
    struct Case {
        int status;
        bool passes;
    } const cases[] = {{200, true}, {204, true}, {299, true}, {300, false}, {199, false}, {500, false}};
    for (const Case& testCase : cases) {
        service().scriptFault("POST", QStringLiteral("/v1/auth/password/forgot"),
                              StandInFault::response(testCase.status, QByteArray()));
        if (testCase.passes) {
            EXPECT_NO_THROW(
                runSync(client().requestPasswordReset(QStringLiteral("a@b.c"), QStringLiteral("en"))))
                << testCase.status;
        } else {
            const std::optional<APIError> error =
                apiErrorOf(client().requestPasswordReset(QStringLiteral("a@b.c"), QStringLiteral("en")));
            ASSERT_TRUE(error) << testCase.status;
            EXPECT_EQ(*error, APIError::malformedResponse(
                                  QStringLiteral("HTTP %1 without an error envelope.").arg(testCase.status)));
        }
        service().clearFaults();
    }
}

TEST_F(APIPipelineTest, RefusalsAreLoggedWithTheirCodeAndMessage) {
    LogCapture log;
    const std::optional<APIError> error = apiErrorOf(client().note(QStringLiteral("abc"), token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, APIError::api(APIErrorCode::notFound, QStringLiteral("Gone"), false));
    EXPECT_EQ(log.messages(QStringLiteral("Network")),
              QStringList{QStringLiteral("notes/abc refused: HTTP 404 code=not_found server_message=Gone")});

    log.clear();
    service().scriptFault("GET", QStringLiteral("/v1/me"),
                          StandInFault::error(418, QStringLiteral("brand_new"), QStringLiteral("Odd")));
    EXPECT_EQ(apiErrorCodeOf(client().account(token())), APIErrorCode::unknown);
    EXPECT_TRUE(
        log.contains(QStringLiteral("me refused: HTTP 418 code=unknown(brand_new) server_message=Odd")));

    log.clear();
    service().scriptFault("GET", QStringLiteral("/v1/me"),
                          StandInFault::response(401, "<html>nope</html>", {}, "text/html"));
    EXPECT_EQ(apiErrorOf(client().account(token())),
              APIError::malformedResponse(QStringLiteral("HTTP 401 without an error envelope.")));
    EXPECT_TRUE(log.contains(QStringLiteral("me HTTP 401 with no error envelope at all")));
}

TEST_F(APIPipelineTest, UndecodableAnswersAreLoggedAndMalformed) {
    LogCapture log;
    service().data().accounts[QStringLiteral("demo@corvel.test")].organization = QJsonObject();
    service().addRoute(
        "GET", QStringLiteral("/v1/me"), [](const auto&, const auto&, standin::StandInResponder responder) {
            responder.respond(
                200,
                R"({"user":{"id":"u","email":"e","email_verified":true,"created_at":"2024-05-01T10:00:00Z"},"organization":null})");
        });
    const std::optional<APIError> error = apiErrorOf(client().account(token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::malformedResponse);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("me: organization")))
        << error->message().toStdString();
    const QStringList lines =
        log.matching(QStringLiteral("Could not decode APIAccount from me: organization"));
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(APIPipelineTest, EmptyTwoHundredsFailDecodedOperationsOnly) {
    service().scriptFault("*", QStringLiteral(".*"), StandInFault::response(204, QByteArray()), 4);
    EXPECT_NO_THROW(runSync(client().logOut(QStringLiteral("r"))));
    EXPECT_NO_THROW(runSync(client().revokeDevice(QStringLiteral("d"), token())));
    EXPECT_EQ(apiErrorKind(client().entitlement(token())), APIError::Kind::malformedResponse);
    EXPECT_EQ(apiErrorKind(client().dismissRecording(QUuid::createUuid(), token())),
              APIError::Kind::malformedResponse);
}

TEST_F(APIPipelineTest, TransportFailuresAreLoggedOnce) {
    const LiveCorvelAPIClient offline = offlineClient();
    LogCapture log;
    const std::optional<APIError> error = apiErrorOf(offline.entitlement(token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::transport);
    EXPECT_TRUE(error->isRetryable());
    const QStringList lines = log.matching(QStringLiteral("GET entitlement transport failure: "));
    EXPECT_EQ(lines.size(), 1);
}

TEST_F(APIPipelineTest, DroppedAndTruncatedAnswersAreTransportFailures) {
    // The network stack may resend an idempotent request once on a dropped keep-alive connection.
    service().scriptFault("GET", QStringLiteral("/v1/entitlement"), StandInFault::drop(), 2);
    EXPECT_EQ(apiErrorKind(client().entitlement(token())), APIError::Kind::transport);
    service().scriptFault("GET", QStringLiteral("/v1/entitlement"),
                          StandInFault::truncated(200, R"({"plan":"pro","limits":{}})", 10), 2);
    EXPECT_EQ(apiErrorKind(client().entitlement(token())), APIError::Kind::transport);
}

TEST_F(APIPipelineTest, AnIdleTimeOutIsATransportFailureNotACancellation) {
    service().scriptFault("GET", QStringLiteral("/v1/entitlement"), StandInFault::delay(3000));
    const LiveCorvelAPIClient impatient = clientWithTimeout(150);
    const std::optional<APIError> error = apiErrorOf(impatient.entitlement(token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, APIError::transport(QStringLiteral("The request timed out.")));
}

// A service that keeps a byte coming now and then is never idle long enough for the idle limit; the
// deadline of the whole exchange, on the client's clock, ends it as a transport failure, and the
// connection is closed. A request that ends in time leaves no deadline waiting behind it.
TEST_F(APIPipelineTest, ATricklingAnswerEndsAtTheExchangeDeadline) {
    const auto clock = std::make_shared<ManualClock>();
    const LiveCorvelAPIClient client(configuration(), session_.get(), APIHTTPExchange::kDefaultTimeoutMs,
                                     APIHTTPExchange::Deadline{clock, 30.0});
    run(client.entitlement(token()));
    EXPECT_EQ(clock->sleeperCount(), 0);

    service().scriptFault("GET", QStringLiteral("/v1/entitlement"),
                          StandInFault::trickle(QByteArray(100000, ' '), 5));
    std::optional<APIError> failure;
    bool ended = false;
    auto request = [&]() -> QCoro::Task<void> {
        try {
            co_await client.entitlement(token());
        } catch (const APIError& error) {
            failure = error;
        }
        ended = true;
    };
    LogCapture log;
    QCoro::Task<void> running = request();
    ASSERT_TRUE(spinUntil([&] { return service().requests().size() == 2 && clock->sleeperCount() == 1; }));
    clock->advance(29.0);
    EXPECT_EQ(clock->sleeperCount(), 1) << "the deadline has not passed yet";
    EXPECT_FALSE(ended);
    clock->advance(1.0);
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_EQ(failure, APIError::transport(QStringLiteral("The request took too long to finish.")));
    EXPECT_EQ(
        log.matching(QStringLiteral("GET entitlement transport failure: The request took too long")).size(),
        1);
    EXPECT_TRUE(spinUntil([&] { return service().abandonedStreams() == 1; }));
    EXPECT_EQ(clock->sleeperCount(), 0);
}

TEST_F(APIPipelineTest, CancellingEndsWithACancellationErrorAndNothingLogged) {
    service().scriptFault("GET", QStringLiteral("/v1/entitlement"), StandInFault::delay(3000));
    CancellationSource source;
    QTimer::singleShot(50, [&source] { source.cancel(); });
    LogCapture log;
    EXPECT_THROW(runSync(client().entitlement(token(), source.token())), CancellationError);
    EXPECT_TRUE(log.messages(QStringLiteral("Network")).isEmpty());

    CancellationSource already;
    already.cancel();
    service().clearRequests();
    EXPECT_THROW(runSync(client().entitlement(token(), already.token())), CancellationError);
    EXPECT_TRUE(service().requests().isEmpty());
}

TEST_F(APIPipelineTest, RefusalBodiesAreReadOnlyUpToTheCap) {
    QByteArray huge = R"({"error":{"code":"internal_error","message":")";
    huge += QByteArray(2 * 1024 * 1024, 'x');
    huge += R"(","retryable":true}})";
    service().scriptFault("GET", QStringLiteral("/v1/entitlement"), StandInFault::response(500, huge));
    LogCapture log;
    const std::optional<APIError> error = apiErrorOf(client().entitlement(token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, APIError::malformedResponse(QStringLiteral("HTTP 500 with an error body over 1 MiB.")));
    // Nothing else: the aborted reply is not read again. When the stand-in closes the connection as the
    // reply is aborted, Qt itself may warn that its reply reported an error twice; that line is Qt's.
    QStringList messages = log.messages();
    messages.removeAll(QStringLiteral(
        "QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once."));
    EXPECT_EQ(messages, QStringList{QStringLiteral("entitlement HTTP 500 with an error body over 1 MiB")});
}

TEST_F(APIPipelineTest, IdentifiersAreEscapedAndEmptyOnesRefusedUnsent) {
    service().data().devices.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("a/b c?d")}});
    run(client().revokeDevice(QStringLiteral("a/b c?d"), token()));
    EXPECT_EQ(onlyRequest().path, QStringLiteral("/v1/devices/a%2Fb%20c%3Fd"));

    service().clearRequests();
    EXPECT_EQ(apiErrorKind(client().revokeDevice(QString(), token())), APIError::Kind::malformedResponse);
    EXPECT_EQ(apiErrorKind(client().note(QString(), token())), APIError::Kind::malformedResponse);
    // Dot segments would be resolved away: "devices/.." is the API root.
    EXPECT_EQ(
        apiErrorOf(client().revokeDevice(QStringLiteral(".."), token())),
        APIError::malformedResponse(QStringLiteral("Refused to send a request with the device id \"..\".")));
    EXPECT_EQ(apiErrorKind(client().note(QStringLiteral("."), token())), APIError::Kind::malformedResponse);
    EXPECT_EQ(apiErrorKind(client().disconnectConnector(QStringLiteral(".."), token())),
              APIError::Kind::malformedResponse);
    EXPECT_TRUE(service().requests().isEmpty());

    EXPECT_EQ(APIPipeline::pathEscaped(QStringLiteral("caf\u00e9-._~!")), QStringLiteral("caf\u00e9-._~%21"));
    EXPECT_EQ(APIPipeline::pathEscaped(QStringLiteral("a\U0001F600 b")), QStringLiteral("a%F0%9F%98%80%20b"));
}

TEST_F(APIPipelineTest, UnwritableBodiesAreRefusedBeforeSending) {
    APIWorkspaceChange change;
    change.id = QStringLiteral("n1");
    change.updatedAt = QDateTime::currentDateTimeUtc();
    change.fields.insert(QStringLiteral("x"), APIJSONValue::number(std::nan("")));
    EXPECT_THROW(runSync(client().pushWorkspaceChanges({change}, token())), APIEncodingError);
    EXPECT_TRUE(service().requests().isEmpty());
}

TEST_F(APIPipelineTest, GenericSendDecodesAnyRecord) {
    const APIWorkspacePull pull = run(client().send<APIWorkspacePull>(
        APIRequest{CorvelAPIClient::syncPullPath(std::nullopt), "GET", std::nullopt, token()}));
    EXPECT_EQ(pull.changes.size(), 3);
    const standin::StandInRequest request = onlyRequest();
    EXPECT_EQ(request.path, QStringLiteral("/v1/sync"));
    EXPECT_EQ(request.query, QStringLiteral("entities=note,skill,group,recording"));
}

TEST_F(APIPipelineTest, LargeAnswersDecodeOffTheMainThread) {
    const QByteArray small = arrayOfSize(1024);
    const QByteArray large = arrayOfSize(APIPipeline::kInlineDecodeLimit + 1);

    const auto inline_ =
        runSync(APIPipeline::decodeAnswer<DecodingThreadProbe>(small, QStringLiteral("sync")));
    EXPECT_EQ(inline_.thread, QThread::currentThread());

    const auto pooled =
        runSync(APIPipeline::decodeAnswer<DecodingThreadProbe>(large, QStringLiteral("sync")));
    EXPECT_NE(pooled.thread, QThread::currentThread());
    EXPECT_EQ(pooled.items, (large.size() - 1) / 2);

    LogCapture logs;
    const std::optional<APIError> error = apiErrorOf(
        APIPipeline::decodeAnswer<DecodingThreadProbe>("{" + large, QStringLiteral("sync?since=s")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::malformedResponse);
    EXPECT_EQ(logs.matching(QStringLiteral("Could not decode DecodingThreadProbe from sync:")).size(), 1);
}
