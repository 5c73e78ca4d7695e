#include "APIStandInFixture.h"

#include "support/LogCapture.h"

using namespace corvel;
using namespace corvel::test;
using standin::StandInFault;
using standin::StandInRequest;
using standin::StandInResponder;

namespace {

// The stand-in service plus a second listener on another port playing a storage host that serves
// audio at signed addresses, and redirects itself when told to.
class APIRedirectTest : public APIStandInFixture {
protected:
    void SetUp() override {
        APIStandInFixture::SetUp();
        media_ = standin::StandInService::bare();
        ASSERT_TRUE(media_->listen());
        media_->addRoute(
            "GET", QStringLiteral("/media/.*"),
            [](const StandInRequest&, const auto&, StandInResponder responder) {
                // Serves bytes 4-7 of a 100-byte file whatever the range asked for;
                // the test reads the range the client sent from the request log.
                responder.respond(206, "WAVE", {{"Content-Range", "bytes 4-7/100"}}, "audio/wav");
            });
        media_->addRoute("GET", QStringLiteral("/large/.*"),
                         [](const StandInRequest&, const auto&, StandInResponder responder) {
                             responder.respond(200, largeBody(), {}, "audio/wav");
                         });
        media_->addRoute("*", QStringLiteral("/refuse/.*"),
                         [](const StandInRequest&, const auto&, StandInResponder responder) {
                             responder.respondError(403, QStringLiteral("forbidden"), QStringLiteral("no"));
                         });
    }

    // Several times the slice a large answer is read out of its reply in, and not a multiple of it,
    // each byte telling its place.
    static QByteArray largeBody() {
        QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i) {
            body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
        }
        return body;
    }

    QByteArray mediaURL(const QByteArray& pathAndQuery) const {
        return media_->origin().toEncoded() + pathAndQuery;
    }
    QByteArray serviceURL(const QByteArray& path) const { return service_->baseURL().toEncoded() + path; }

    // The next request of `method` to `path` on the service is answered with `status` to `location`.
    void redirect(const QByteArray& method, const QString& path, int status, const QByteArray& location,
                  int times = 1) {
        service().scriptFault(method, path, StandInFault::response(status, {}, {{"Location", location}}),
                              times);
    }

    std::unique_ptr<standin::StandInService> media_;
};

} // namespace

TEST_F(APIRedirectTest, AnAudioReadFollowsTheServiceToAMediaHostWithoutTheToken) {
    redirect("GET", QStringLiteral("/v1/audio/note-standup"), 302, mediaURL("/media/n1.wav?sig=abc"));
    const APIAudioRange range = run(client().audioRange(QStringLiteral("note-standup"), 4, 4, token()));
    EXPECT_EQ(range.data, "WAVE");
    EXPECT_TRUE(range.isPartial);
    EXPECT_EQ(range.totalLength, 100);

    ASSERT_EQ(media_->requests().size(), 1);
    const StandInRequest fetched = media_->requests().front();
    EXPECT_EQ(fetched.path, QStringLiteral("/media/n1.wav"));
    EXPECT_EQ(fetched.query, QStringLiteral("sig=abc"));
    EXPECT_EQ(fetched.header("Range"), "bytes=4-7");
    EXPECT_FALSE(fetched.hasHeader("Authorization"));
    EXPECT_FALSE(fetched.hasHeader("Cookie"));
}

TEST_F(APIRedirectTest, CredentialsDroppedOnTheWayOutAreNotAddedOnTheWayBack) {
    redirect("GET", QStringLiteral("/v1/audio/note-standup"), 302, mediaURL("/bounce"));
    media_->scriptFault("GET", QStringLiteral("/bounce"),
                        StandInFault::response(302, {}, {{"Location", serviceURL("/audio/note-standup")}}));
    const std::optional<APIError> error =
        apiErrorOf(client().audioRange(QStringLiteral("note-standup"), 0, 10, token()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), APIErrorCode::unauthorized) << "the service saw the read without a token";

    const QList<StandInRequest> reads = service().requestsTo("GET", QStringLiteral("/v1/audio/note-standup"));
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads.at(0).header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_FALSE(reads.at(1).hasHeader("Authorization"));
}

TEST_F(APIRedirectTest, AnswersThatTurnIntoAGetLeaveTheirBodyBehind) {
    struct Case {
        int status;
        QByteArray expectedMethod;
    } const cases[] = {{301, "GET"}, {302, "GET"}, {303, "GET"}};
    for (const Case& testCase : cases) {
        media_->clearRequests();
        redirect("POST", QStringLiteral("/v1/notes/note-standup/summary"), testCase.status,
                 mediaURL("/refuse/summary"));
        const std::optional<APIError> error =
            apiErrorOf(client().createSummary(QStringLiteral("note-standup"), std::nullopt, token()));
        ASSERT_TRUE(error) << testCase.status;
        EXPECT_EQ(error->code(), APIErrorCode::forbidden) << testCase.status;

        ASSERT_EQ(media_->requests().size(), 1) << testCase.status;
        const StandInRequest followed = media_->requests().front();
        EXPECT_EQ(followed.method, testCase.expectedMethod) << testCase.status;
        EXPECT_TRUE(followed.body.isEmpty()) << testCase.status;
        EXPECT_FALSE(followed.hasHeader("Content-Type")) << testCase.status;
        EXPECT_FALSE(followed.hasHeader("Authorization")) << testCase.status;
    }
}

TEST_F(APIRedirectTest, ABodyIsNeverResentToAnotherOrigin) {
    for (const int status : {307, 308}) {
        redirect("POST", QStringLiteral("/v1/notes/note-standup/summary"), status,
                 mediaURL("/refuse/summary"));
        LogCapture log;
        EXPECT_EQ(apiErrorOf(client().createSummary(QStringLiteral("note-standup"), std::nullopt, token())),
                  APIError::malformedResponse(QStringLiteral("HTTP ") + QString::number(status) +
                                              QStringLiteral(" without an error envelope.")));
        EXPECT_EQ(log.messages(QStringLiteral("Network")),
                  QStringList{QStringLiteral("notes/note-standup/summary HTTP ") + QString::number(status) +
                              QStringLiteral(" with no error envelope at all")});
    }
    EXPECT_TRUE(media_->requests().isEmpty());
}

TEST_F(APIRedirectTest, ASameOriginRedirectKeepsTheTokenAndTheBody) {
    redirect("POST", QStringLiteral("/v1/notes/note-standup/summary"), 307,
             serviceURL("/notes/note-standup/summary"));
    run(client().createSummary(QStringLiteral("note-standup"), APIQualityTier::balanced, token()));
    const QList<StandInRequest> posts =
        service().requestsTo("POST", QStringLiteral("/v1/notes/note-standup/summary"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(1).header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(posts.at(1).body, posts.at(0).body);
    EXPECT_EQ(posts.at(1).jsonObject().value(QStringLiteral("tier")).toString(), QStringLiteral("balanced"));
}

TEST_F(APIRedirectTest, LoopsAndUnusableTargetsEndWithTheRedirectAsTheAnswer) {
    struct Case {
        const char* name;
        QByteArray location;
        int expectedRequests;
    } const cases[] = {
        {"a loop", serviceURL("/entitlement"), APIHTTPExchange::kMaxRedirects + 1},
        {"no location", QByteArray(), 1},
        {"another scheme", "ftp://127.0.0.1/entitlement", 1},
        {"user info", "http://user:secret@127.0.0.1:1/entitlement", 1},
    };
    for (const Case& testCase : cases) {
        service().clearRequests();
        service().clearFaults();
        const StandInResponder::Headers headers =
            testCase.location.isEmpty() ? StandInResponder::Headers{}
                                        : StandInResponder::Headers{{"Location", testCase.location}};
        service().scriptFault("GET", QStringLiteral("/v1/entitlement"),
                              StandInFault::response(302, {}, headers), 100);
        EXPECT_EQ(apiErrorOf(client().entitlement(token())),
                  APIError::malformedResponse(QStringLiteral("HTTP 302 without an error envelope.")))
            << testCase.name;
        EXPECT_EQ(service().requests().size(), testCase.expectedRequests) << testCase.name;
    }
}

TEST_F(APIRedirectTest, AssistantStreamsFollowTheSameRule) {
    const auto ask = [this] {
        return client().streamNoteAssistant(
            QStringLiteral("note-standup"),
            QJsonObject{{QStringLiteral("question"), QStringLiteral("When?")}}, token());
    };
    const auto collect = [](const APIAssistantEventStream& stream) -> QCoro::Task<std::optional<APIError>> {
        try {
            while (co_await stream.next()) {
            }
        } catch (const APIError& error) {
            co_return error;
        }
        co_return std::nullopt;
    };

    redirect("POST", QStringLiteral("/v1/notes/note-standup/assistant"), 307, mediaURL("/refuse/assistant"));
    const auto refused = ask();
    EXPECT_EQ(run(collect(*refused)),
              APIError::malformedResponse(QStringLiteral("HTTP 307 without an error envelope.")));
    EXPECT_TRUE(media_->requests().isEmpty());

    service().clearRequests();
    redirect("POST", QStringLiteral("/v1/notes/note-standup/assistant"), 307,
             serviceURL("/notes/note-standup/assistant"));
    const auto followed = ask();
    EXPECT_EQ(run(collect(*followed)), std::nullopt);
    const QList<StandInRequest> posts =
        service().requestsTo("POST", QStringLiteral("/v1/notes/note-standup/assistant"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts.at(1).header("Authorization"), "Bearer " + token().toUtf8());
    EXPECT_EQ(posts.at(1).body, posts.at(0).body);
}

TEST_F(APIRedirectTest, ALargeAnswerArrivesWholeAndInOrder) {
    redirect("GET", QStringLiteral("/v1/audio/note-standup"), 302, mediaURL("/large/n1.wav"));
    const APIAudioRange range =
        run(client().audioRange(QStringLiteral("note-standup"), 0, largeBody().size(), token()));
    EXPECT_EQ(range.data.size(), largeBody().size());
    EXPECT_TRUE(range.data == largeBody()) << "the body's slices were joined out of order or lost";
}
