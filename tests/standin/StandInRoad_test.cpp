#include "standin/StandInData.h"
#include "standin/StandInRealtimeRoute.h"
#include "standin/StandInRoad.h"
#include "standin/StandInService.h"
#include "standin/StandInWorkspace.h"

#include "support/Coro.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <gtest/gtest.h>

#include <memory>

using namespace corvel;

namespace {

// A request that ends without an HTTP status, such as a refused connection, leaves `status` at 0,
// because the missing attribute converts to 0.
struct Answer {
    int status = 0;
    QByteArray body;

    // A body that is not a JSON object gives an empty object, so lookups in it yield empty strings
    // and arrays and the expectation that reads them fails.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// The stand-in with the road installed, and a client of it signed in as the demo account.
class RoadStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        // The service listens before anything is sent, since send() builds each URL from
        // baseURL().
        ASSERT_TRUE(service_->listen());
        workspace_.install(*service_);
        // This request goes out without an Authorization header, because token_ is still empty.
        const Answer session =
            send("POST", QStringLiteral("/auth/login"),
                 QJsonObject{
                     {QStringLiteral("email"), QStringLiteral("demo@corvel.test")},
                     {QStringLiteral("password"), QStringLiteral("corvel-demo")},
                     {QStringLiteral("device"), QJsonObject{{QStringLiteral("id"), QStringLiteral("d")},
                                                            {QStringLiteral("name"), QStringLiteral("d")}}}});
        ASSERT_EQ(session.status, 200) << session.body.toStdString();
        token_ = session.json()
                     .value(QStringLiteral("session"))
                     .toObject()
                     .value(QStringLiteral("access_token"))
                     .toString();
        // With an empty token send() would leave the header out of later requests, so the test
        // stops here, where the cause is plain.
        ASSERT_FALSE(token_.isEmpty());
    }

    // Blocks until the reply has finished, for at most 30 seconds. A GET carries no payload; other
    // methods send `body` as JSON, and a default body goes out as an empty object.
    Answer send(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                const QByteArray& range = {}) {
        QNetworkRequest request(QUrl(service_->baseURL().toString() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        if (!token_.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token_.toUtf8());
        }
        if (!range.isEmpty()) {
            request.setRawHeader("Range", range);
        }
        const QByteArray payload = method == "GET" ? QByteArray() : QJsonDocument(body).toJson();
        // The caller owns the reply that the access manager returns, so the unique_ptr deletes it
        // once its status and body are copied out.
        const std::unique_ptr<QNetworkReply> reply(network_.sendCustomRequest(request, method, payload));
        // gtest's ASSERT_ macros need a void function, so a timeout is recorded with EXPECT_ and
        // whatever has arrived is still returned.
        EXPECT_TRUE(test::spinUntil([&] { return reply->isFinished(); }, 30000));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Streams `seconds` of audio as the app does and finishes; returns the note's id.
    QString record(int seconds) {
        // The same id goes into the start message and into the lookup on road_, which is how the
        // recording is found again.
        const QString clientID = QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100");
        QWebSocketHandshakeOptions options;
        // On the socket the token travels as a subprotocol, "bearer." followed by the token, and
        // not in an Authorization header as in send().
        options.setSubprotocols({QStringLiteral("corvel.v1"), QStringLiteral("bearer.") + token_});
        QWebSocket socket;
        bool started = false;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&started](const QString& text) {
            // Once set, the flag stays set, so a later message without the word cannot undo it.
            started = started || text.contains(QLatin1String("started"));
        });
        socket.open(QNetworkRequest(route_->realtimeURL()), options);
        EXPECT_TRUE(test::spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        const QJsonObject start{{QStringLiteral("type"), QStringLiteral("start")},
                                {QStringLiteral("client_id"), clientID},
                                {QStringLiteral("audio_format"), QStringLiteral("pcm_s16le")},
                                {QStringLiteral("sample_rate"), 24000},
                                {QStringLiteral("num_channels"), 1},
                                {QStringLiteral("wants_tokens"), true}};
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(start).toJson(QJsonDocument::Compact)));
        // Audio follows only after the service has answered the start message.
        EXPECT_TRUE(test::spinUntil([&] { return started; }));
        for (int second = 0; second < seconds; ++second) {
            // Each second is filled with its own index, so a byte read back tells which second it
            // came from: second 3 is all '\3'. The values repeat after 256 seconds.
            socket.sendBinaryMessage(
                QByteArray(standin::StandInRoad::kBytesPerSecond, static_cast<char>(second)));
        }
        socket.sendTextMessage(QStringLiteral("{\"type\":\"finish\"}"));
        std::optional<standin::StandInRoad::Recording> held;
        // The wait polls the road's own record of the recording and not the socket: the note id
        // may be filled in some time after the finish message.
        EXPECT_TRUE(test::spinUntil([&] {
            held = road_->recording(QStringLiteral("user-demo"), clientID);
            return held && held->noteID.has_value();
        }));
        socket.close();
        // A timeout gives an empty string, which the caller must check before it builds paths from
        // the id.
        return held && held->noteID ? *held->noteID : QString();
    }

    QNetworkAccessManager network_;
    // Members are built in the order declared and destroyed in reverse. route_ takes *service_,
    // and road_ takes the service, the route and the workspace, so each must stay below what it
    // refers to.
    std::unique_ptr<standin::StandInService> service_ = std::make_unique<standin::StandInService>();
    standin::StandInWorkspace workspace_;
    std::unique_ptr<standin::StandInRealtimeRoute> route_ =
        std::make_unique<standin::StandInRealtimeRoute>(*service_);
    std::unique_ptr<standin::StandInRoad> road_ =
        std::make_unique<standin::StandInRoad>(*service_, *route_, workspace_);
    QString token_;
};

TEST_F(RoadStandIn, ARecordedNotesAudioIsServedAndItsAssistantAnswersAndKeepsTheConversation) {
    const QString noteID = record(6);
    ASSERT_FALSE(noteID.isEmpty());

    // The note names its audio, which is the recording as a WAV of its length.
    const QJsonObject note = send("GET", QStringLiteral("/notes/") + noteID).json();
    EXPECT_EQ(note.value(QStringLiteral("audio_url")).toString(),
              service_->baseURL().toString() + QStringLiteral("/audio/") + noteID);
    const Answer audio = send("GET", QStringLiteral("/audio/") + noteID);
    ASSERT_EQ(audio.status, 200);
    // The 44 bytes are the WAV header, and the six seconds of samples follow it.
    ASSERT_EQ(audio.body.size(), 44 + 6 * standin::StandInRoad::kBytesPerSecond);
    EXPECT_TRUE(audio.body.startsWith("RIFF"));
    // Skipping the header and three whole seconds lands on the first byte of the fourth second,
    // which record() filled with 3.
    EXPECT_EQ(audio.body.mid(44 + 3 * standin::StandInRoad::kBytesPerSecond, 4), QByteArray(4, '\3'));
    // Both ends of an HTTP byte range are inclusive, so 44-47 is four bytes: the first samples
    // after the header, from second 0, hence all '\0'.
    const Answer part = send("GET", QStringLiteral("/audio/") + noteID, {}, "bytes=44-47");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, QByteArray(4, '\0'));

    // A question about the note is answered about it, and the note keeps both turns of it.
    const QString question = QStringLiteral("What did we decide about the roadmap?");
    const Answer streamed = send("POST", QStringLiteral("/notes/") + noteID + QStringLiteral("/assistant"),
                                 QJsonObject{{QStringLiteral("question"), question},
                                             {QStringLiteral("kind"), QStringLiteral("question")}});
    ASSERT_EQ(streamed.status, 200) << streamed.body.toStdString();
    EXPECT_TRUE(streamed.body.contains("roadmap")) << streamed.body.toStdString();
    // The note is fetched again because `note` was read before the question was asked.
    const QJsonArray chat =
        send("GET", QStringLiteral("/notes/") + noteID).json().value(QStringLiteral("chat")).toArray();
    ASSERT_EQ(chat.size(), 2);
    EXPECT_EQ(chat.at(0).toObject().value(QStringLiteral("content")).toString(), question);
    EXPECT_EQ(chat.at(1).toObject().value(QStringLiteral("content")).toString(), road_->noteAnswer);
}

} // namespace
